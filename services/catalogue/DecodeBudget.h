#pragma once

#include <QMutex>
#include <QWaitCondition>
#include <QtGlobal>

// A sum of memory that work running at once draws from: each piece of work takes its share before it starts and gives
// it back when it is done, waiting, in the order the shares were asked for, while the others hold too much for it. A
// share larger than the whole is cut to the whole: it waits until nothing is held and then runs alone. Any thread.
class DecodeBudget {
public:
    explicit DecodeBudget(qint64 bytes);
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    class Share {
    public:
        Share(Share&& other) noexcept;
        ~Share();
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        Share& operator=(Share&&) = delete;

    private:
        friend class DecodeBudget;
        Share(DecodeBudget* budget, qint64 bytes);
        DecodeBudget* budget;
        qint64 bytes;
    };

    // Waits until the share fits beside those held (and every share asked for earlier has been given), then gives it.
    Share take(qint64 bytes);

    qint64 total() const { return whole; }
    // What the shares given and not yet returned hold.
    qint64 held() const;

private:
    void giveBack(qint64 bytes);

    const qint64 whole;
    mutable QMutex mutex;
    QWaitCondition changed;
    qint64 inUse = 0;
    quint64 nextTicket = 0;
    quint64 serving = 0;
};
