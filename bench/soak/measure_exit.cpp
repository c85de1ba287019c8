// How long the real program takes to end after Exit with work in flight, and what comes of a start made while it
// is ending. Each run gives the program a home of its own whose catalogue lists the photographs (made by
// measure_soak --make-photos) without their thumbnails, so that the catalogue's thumbnail tasks, HEIC decodes
// among them, are running when the window is closed. The window is closed as the window system's close button
// closes it (WM_DELETE_WINDOW), some seconds after it appeared; with --second, a second start of the program follows
// the close after a delay that changes from run to run, and its outcome is noted:
//   started after   it waited for the first to end and then came up as the program of the folder
//   said so         it ended with a non-zero status and a message
//   nothing         it ended with status 0 while the first was still ending, and no window came up
//   beside          its window came up while the first was still running
//
//   measure_exit --program PATH --photos DIR [--runs N] [--after-ms MS] [--second]
//
// Run it under a display: xvfb-run -a -s "-screen 0 1920x1080x24" measure_exit ...
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// The mapped top-level windows of a process, by the _NET_WM_PID Qt sets on them.
std::vector<xcb_window_t> windowsOf(xcb_connection_t* connection, qint64 pid) {
    std::vector<xcb_window_t> found;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        if (property && xcb_get_property_value_length(property) == 4 && attributes &&
            attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            *static_cast<uint32_t*>(xcb_get_property_value(property)) == uint32_t(pid))
            found.push_back(children[i]);
        std::free(property);
        std::free(attributes);
    }
    std::free(tree);
    return found;
}

// What the window system's close button sends.
void closeWindow(xcb_connection_t* connection, xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

QProcessEnvironment homeEnvironment(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    return environment;
}

bool writeCatalogue(const QString& home, const QString& photos) {
    const QString config = home + QStringLiteral("/data/Korvix/Vistrel/config/");
    QDir().mkpath(config);
    QJsonArray assets;
    for (const QFileInfo& file : QDir(photos).entryInfoList(QDir::Files, QDir::Name)) {
        QJsonObject asset;
        asset.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        asset.insert(QStringLiteral("path"), file.absoluteFilePath());
        asset.insert(QStringLiteral("lastModified"), file.lastModified().toString(Qt::ISODate));
        assets.append(asset);
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("assets"), assets);
    QFile file(config + QStringLiteral("database.json"));
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(root).toJson()) > 0;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(double(values.size() - 1) * share + 0.5)];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const auto value = [&args](const char* name, const QString& fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const QString program = value("--program", QString());
    const QString photos = value("--photos", QString());
    const int runs = value("--runs", QStringLiteral("20")).toInt();
    const int afterMs = value("--after-ms", QStringLiteral("4000")).toInt();
    const bool second = args.contains(QStringLiteral("--second"));
    if (program.isEmpty() || photos.isEmpty()) {
        std::fprintf(stderr, "usage: measure_exit --program PATH --photos DIR [--runs N] [--after-ms MS] [--second]\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }

    std::vector<double> exitMs;
    std::map<QString, int> outcomes;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        writeCatalogue(home.path(), photos);
        QProcess first;
        first.setProcessEnvironment(homeEnvironment(home.path()));
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(program);
        first.waitForStarted();
        QElapsedTimer shown;
        shown.start();
        std::vector<xcb_window_t> windows;
        while (windows.empty() && shown.elapsed() < 60000) {
            QThread::msleep(20);
            windows = windowsOf(connection, first.processId());
        }
        if (windows.empty()) {
            std::fprintf(stderr, "run %d: no window\n", run);
            first.kill();
            first.waitForFinished();
            continue;
        }
        QThread::msleep(ulong(afterMs));
        QElapsedTimer ending;
        ending.start();
        for (xcb_window_t window : windows)
            closeWindow(connection, window);

        std::unique_ptr<QProcess> later;
        bool laterShownWhileFirstRan = false, laterShown = false;
        qint64 firstEndedAt = -1;
        const int secondAfterMs = (run * 137) % 1500;
        while (ending.elapsed() < 60000) {
            if (first.state() != QProcess::NotRunning && first.waitForFinished(10) && firstEndedAt < 0)
                firstEndedAt = ending.elapsed();
            if (first.state() == QProcess::NotRunning && firstEndedAt < 0)
                firstEndedAt = ending.elapsed();
            if (second && !later && ending.elapsed() >= secondAfterMs) {
                later = std::make_unique<QProcess>();
                later->setProcessEnvironment(homeEnvironment(home.path()));
                later->setProcessChannelMode(QProcess::MergedChannels);
                later->start(program);
                later->waitForStarted();
            }
            if (later && later->state() == QProcess::Running && !windowsOf(connection, later->processId()).empty()) {
                laterShown = true;
                laterShownWhileFirstRan = laterShownWhileFirstRan || first.state() != QProcess::NotRunning;
            }
            const bool laterDone = !second || (later && (laterShown || later->state() == QProcess::NotRunning));
            if (firstEndedAt >= 0 && laterDone)
                break;
        }
        if (firstEndedAt >= 0)
            exitMs.push_back(double(firstEndedAt));
        else
            first.kill();
        QString outcome;
        if (later) {
            if (laterShownWhileFirstRan)
                outcome = QStringLiteral("beside");
            else if (laterShown)
                outcome = QStringLiteral("started after");
            else if (later->state() == QProcess::NotRunning && later->exitCode() != 0)
                outcome = QStringLiteral("said so");
            else if (later->state() == QProcess::NotRunning)
                outcome = QStringLiteral("nothing");
            else
                outcome = QStringLiteral("no window in 60 s");
            ++outcomes[outcome];
            later->kill();
            later->waitForFinished();
        }
        first.waitForFinished();
        std::printf("run %d: ended %.0f ms after the close%s%s\n", run, firstEndedAt < 0 ? -1.0 : double(firstEndedAt),
                    later ? qPrintable(QStringLiteral("; second start after %1 ms: ").arg(secondAfterMs)) : "",
                    qPrintable(outcome));
        std::fflush(stdout);
    }
    std::printf("exit after close, ms: median %.0f, p95 %.0f, max %.0f (%zu runs)\n", percentile(exitMs, 0.5),
                percentile(exitMs, 0.95), percentile(exitMs, 1.0), exitMs.size());
    for (const auto& [outcome, count] : outcomes)
        std::printf("second start: %s %d\n", qPrintable(outcome), count);
    xcb_disconnect(connection);
    return 0;
}
