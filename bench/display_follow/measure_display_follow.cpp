// How long a display profile published on the root window takes to be followed: from the moment the colour
// manager's last request has been applied to the display service's displayChanged, for a normal profile (sRGB,
// 3 KB), one of 40 MiB and one of 70 MiB (beyond what is read: refused, the display then without a profile), each
// after a normal one was followed; and the longest the window's event loop went unanswered meanwhile (a 1 ms timer's
// longest gap). Prints the median and the worst of the rounds, per size.
//
//   measure_display_follow [--rounds N] [--screen S] [SIZE...]   SIZE: normal, or a size in MiB (40, 70)
//
// Run it under an X server of its own: `Xvfb :N -screen 0 1280x1024x24 [-screen 1 1280x1024x24]`, then
// DISPLAY=:N[.S] QT_QPA_PLATFORM=xcb, with HOME and XDG_DATA_HOME in a temporary folder (the profiles go into the
// data folder's cache). With --screen S the profile is published as the convention names it for that X screen.
#include "DisplayService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A colour manager of its own connection, publishing in parts of 8 MiB (a server takes requests of 16 MiB at most
// unless told otherwise).
class Publisher {
public:
    explicit Publisher(int screen)
        : connection(xcb_connect(nullptr, nullptr)) {
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screen && roots.rem; ++i)
            xcb_screen_next(&roots);
        root = roots.data->root;
        const QByteArray name = screen > 0 ? "_ICC_PROFILE_" + QByteArray::number(screen) : "_ICC_PROFILE";
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        atom = reply->atom;
        std::free(reply);
    }
    ~Publisher() { xcb_disconnect(connection); }

    void publish(const QByteArray& bytes) {
        constexpr qsizetype part = 8 << 20;
        for (qsizetype at = 0; at < bytes.size(); at += part)
            xcb_change_property(connection, at == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, root, atom,
                                XCB_ATOM_CARDINAL, 8, uint32_t(std::min(part, bytes.size() - at)),
                                bytes.constData() + at);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

private:
    xcb_connection_t* connection;
    xcb_window_t root = 0;
    xcb_atom_t atom = 0;
};

// sRGB grown to the size with a tail no tag points at, the header's size made to match; `mark` makes each different.
QByteArray profileOf(qsizetype size, const QByteArray& srgb, int mark) {
    QByteArray bytes = srgb;
    if (size > bytes.size())
        bytes.append(QByteArray(size - bytes.size(), '\0'));
    qToBigEndian<quint32>(quint32(bytes.size()), bytes.data());
    bytes[bytes.size() - 1] = char(mark);
    if (size <= srgb.size())
        bytes[44] = char(mark); // the header's reserved bytes
    return bytes;
}

struct Round {
    double followMs = 0;
    double longestGapMs = 0;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int rounds = 5;
    int screen = 0;
    QStringList sizes;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--rounds") && i + 1 < arguments.size())
            rounds = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--screen") && i + 1 < arguments.size())
            screen = arguments[++i].toInt();
        else
            sizes.append(arguments[i]);
    }
    if (sizes.isEmpty())
        sizes = {QStringLiteral("normal"), QStringLiteral("40"), QStringLiteral("70")};
    QFile file(QStringLiteral("/usr/share/color/icc/sRGB.icc"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no /usr/share/color/icc/sRGB.icc\n");
        return 2;
    }
    const QByteArray srgb = file.readAll();

    Publisher publisher(screen);
    QWidget window;
    window.resize(320, 240);
    window.show();
    DisplayService service;
    int changes = 0;
    QObject::connect(&service, &DisplayService::displayChanged, &window, [&] { ++changes; });
    service.trackWindow(&window);

    // The event loop's longest gap while waiting, from a timer that asks every millisecond.
    QElapsedTimer sinceTick;
    double longestGap = 0;
    QTimer ticker;
    ticker.setInterval(1);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    ticker.start();
    auto waitForChange = [&](int before, int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        while (changes == before && clock.elapsed() < milliseconds) {
            QEventLoop loop;
            QTimer::singleShot(1, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return changes != before;
    };

    int mark = 1;
    for (const QString& size : sizes) {
        const qsizetype bytes = size == QLatin1String("normal") ? srgb.size() : qsizetype(size.toLongLong()) << 20;
        std::vector<Round> results;
        for (int r = 0; r < rounds; ++r) {
            // A normal profile first, followed, so that the next is a change.
            int before = changes;
            publisher.publish(profileOf(srgb.size(), srgb, ++mark));
            waitForChange(before, 5000);
            waitForChange(changes, 400); // let the queue settle

            const QByteArray profile = profileOf(bytes, srgb, ++mark);
            before = changes;
            publisher.publish(profile);
            QElapsedTimer clock;
            clock.start();
            sinceTick.restart();
            longestGap = 0;
            if (!waitForChange(before, 10000)) {
                std::printf("%s: not followed within 10 s\n", qPrintable(size));
                continue;
            }
            results.push_back({clock.nsecsElapsed() / 1e6, longestGap});
        }
        std::sort(results.begin(), results.end(),
                  [](const Round& a, const Round& b) { return a.followMs < b.followMs; });
        if (results.empty())
            continue;
        double worstGap = 0;
        for (const Round& round : results)
            worstGap = std::max(worstGap, round.longestGapMs);
        std::printf("%-7s (%9lld bytes): followed in median %6.0f ms, worst %6.0f ms; longest event-loop gap %5.0f ms; "
                    "profile %s\n",
                    qPrintable(size), static_cast<long long>(bytes), results[results.size() / 2].followMs,
                    results.back().followMs, worstGap,
                    service.getCurrentDisplay().profilePath.isEmpty() ? "none" : "kept");
    }
    return 0;
}
