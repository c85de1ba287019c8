#include "DecodeBudget.h"

#include <QMutexLocker>

DecodeBudget::DecodeBudget(qint64 bytes)
    : whole(qMax<qint64>(1, bytes)) {}

DecodeBudget::Share::Share(DecodeBudget* budget, qint64 bytes)
    : budget(budget)
    , bytes(bytes) {}

DecodeBudget::Share::Share(Share&& other) noexcept
    : budget(other.budget)
    , bytes(other.bytes) {
    other.budget = nullptr;
}

DecodeBudget::Share::~Share() {
    if (budget)
        budget->giveBack(bytes);
}

DecodeBudget::Share DecodeBudget::take(qint64 bytes) {
    const qint64 share = qBound<qint64>(0, bytes, whole);
    QMutexLocker lock(&mutex);
    const quint64 ticket = nextTicket++;
    while (ticket != serving || inUse + share > whole)
        changed.wait(&mutex);
    ++serving;
    inUse += share;
    // The next in line may fit beside this one.
    changed.wakeAll();
    return Share(this, share);
}

qint64 DecodeBudget::held() const {
    QMutexLocker lock(&mutex);
    return inUse;
}

void DecodeBudget::giveBack(qint64 bytes) {
    QMutexLocker lock(&mutex);
    inUse -= bytes;
    changed.wakeAll();
}
