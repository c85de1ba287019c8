#include "MainWindow.h"

#include "AppConfig.h"
#include "AssetDatabaseService.h"
#include "CIEGraphWidget.h"
#include "DisplayService.h"
#include "Global.h"
#include "InfoDialog.h"
#include "InstallationConfig.h"
#include "KXSeparatorLine.h"
#include "KeptFilesNotice.h"
#include "LogoArea.h"
#include "SaveFailureWarning.h"
#include "SettingsArea.h"
#include "SettingsDialog.h"
#include "SplitView.h"
#include "ThumbnailsWidget.h"

#include <QAction>
#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Opens one of the installation's web pages; an address that is not configured opens nothing.
void openInstallationPage(const char* pageKey) {
    const QString address = InstallationConfig::shared().pageAddress(QLatin1String(pageKey));
    if (address.isEmpty()) {
        qWarning() << "No address is configured for the page" << pageKey;
        return;
    }
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

} // namespace

void setMenuStyle(QMenu* menu) {
    menu->setStyleSheet(QStringLiteral("QMenu { background-color: white; border: none;}"
                                       "QMenu::item { background-color: white; font-size: 13px; color: black; "
                                       "padding: 4px 8px 4px 4px; }"
                                       "QMenu::item:selected { background-color: #e0e0e0;}"
                                       "QMenu::icon {    padding-left: 4px;}"));
    menu->setMinimumWidth(170);
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent) {
    installFont();
    setupUi();
    createMenu();
    connectAreas();
    keptFilesNotice = new KeptFilesNotice(this);
    new SaveFailureWarning(this);
    installEventFilter(this);
    if (DisplayService* displays = Global::shared()->displayService)
        displays->trackWindow(this);
    rootView->setNeedsLayout();
}

MainWindow::~MainWindow() {
    // The display tracker outlives the window: it must not keep following a window that is gone.
    if (DisplayService* displays = Global::shared()->displayService)
        displays->trackWindow(nullptr);
}

void MainWindow::installFont() {
    for (const char* face : {":/Fonts/Roboto-Regular.ttf", ":/Fonts/Roboto-Bold.ttf", ":/Fonts/Roboto-SemiBold.ttf",
                             ":/Fonts/Roboto-Light.ttf", ":/Fonts/Roboto-Thin.ttf"})
        QFontDatabase::addApplicationFont(QLatin1String(face));
}

void MainWindow::setupUi() {
    const AppConfig* config = AppConfig::shared();
    setWindowTitle(config->strings.mainWindow.title);
    setStyleSheet(QStringLiteral("QMainWindow { background-color: white; }"));

    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);

    rootView = new KXView;
    rootView->setStyle(&config->style);
    rootView->addToQWidget(central);
    layout->addWidget(rootView->backingWidget);

    columnSeparator = new KXSeparatorLine(Qt::Vertical, rootView);
    stripSeparator = new KXSeparatorLine(Qt::Horizontal, rootView);
    cieSeparator = new KXSeparatorLine(Qt::Horizontal, rootView);
    columnSeparator->setMargins(0, config->separatorMargin);
    stripSeparator->setMargins(config->separatorMargin, 0);
    cieSeparator->setMargins(config->separatorMargin, 0);

    splitViewArea = new SplitViewArea(rootView);
    splitViewArea->content = new SplitView(splitViewArea);
    thumbnailsArea = new ThumbnailsArea(rootView);
    thumbnailsArea->content = new ThumbnailsWidget(thumbnailsArea);
    cieGraphArea = new CieGraphArea(rootView);
    cieGraphArea->content = new CIEGraphWidget(cieGraphArea);
    settingsArea = new SettingsArea(rootView);
    logoArea = new LogoArea(rootView);

    splitView = splitViewArea->content;
    thumbnailsWidget = thumbnailsArea->content;
    cieGraphWidget = cieGraphArea->content;
    previewSettingsWidget = settingsArea->previewSettingsWidget;
    exportSettingsWidget = settingsArea->exportSettingsWidget;
    connectExportQueue();

    fitToScreen(QMargins());
}

void MainWindow::fitToScreen(const QMargins& frame) {
    const AppConfig* config = AppConfig::shared();
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where) {
        setMinimumSize(config->minimumWindowSize);
        resize(config->defaultWindowSize);
        return;
    }
    // What the screen leaves for the window itself, its title bar and borders taken off; before the window
    // manager has framed the window, what a title bar and borders commonly take.
    const QMargins decoration = frame.isNull() ? QMargins(4, 32, 4, 4) : frame;
    const QRect available = where->availableGeometry().marginsRemoved(decoration);
    const QSize room = available.size().expandedTo(QSize(1, 1));
    setMinimumSize(config->minimumWindowSize.boundedTo(room));
    const QSize wanted = (frame.isNull() ? config->defaultWindowSize : size()).boundedTo(room);
    if (wanted != size())
        resize(wanted);
    // Wholly on the screen: a window that reaches past its edge is moved in.
    if (frame.isNull())
        return;
    const QRect outer = frameGeometry();
    const QRect screenArea = where->availableGeometry();
    if (!screenArea.contains(outer)) {
        const int x = std::clamp(outer.x(), screenArea.left(),
                                 std::max(screenArea.left(), screenArea.right() + 1 - outer.width()));
        const int y = std::clamp(outer.y(), screenArea.top(),
                                 std::max(screenArea.top(), screenArea.bottom() + 1 - outer.height()));
        move(x, y);
    }
}

void MainWindow::createMenu() {
    const AppStrings& texts = AppConfig::shared()->strings;
    const auto title = [](const QString& text) { return QStringLiteral("&") + text; };

    QMenu* fileMenu = new QMenu(title(texts.mainWindow.menu.file), this);
    setMenuStyle(fileMenu);
    auto* openAction = new QAction(texts.mainWindow.menu.open, this);
    auto* settingsAction =
        new QAction(QIcon(QStringLiteral(":/Icons/advanced_settings.png")), texts.common.settings, this);
    settingsAction->setMenuRole(QAction::NoRole);
    auto* exitAction = new QAction(texts.mainWindow.menu.exit, this);
    fileMenu->addAction(openAction);
    fileMenu->addAction(settingsAction);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAction);
    connect(openAction, &QAction::triggered, thumbnailsWidget, &ThumbnailsWidget::browseAndAddImage);
    connect(settingsAction, &QAction::triggered, this, &MainWindow::openSettings);
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    QMenu* helpMenu = new QMenu(title(texts.mainWindow.menu.help), this);
    setMenuStyle(helpMenu);
    auto* howItWorksAction = new QAction(texts.mainWindow.menu.howItWorks, this);
    auto* supportAction = new QAction(texts.mainWindow.menu.contactSupport, this);
    auto* aboutAction = new QAction(texts.mainWindow.menu.about, this);
    helpMenu->addAction(howItWorksAction);
    helpMenu->addAction(supportAction);
    helpMenu->addSeparator();
    helpMenu->addAction(aboutAction);
    connect(howItWorksAction, &QAction::triggered, this,
            [] { openInstallationPage(InstallationConfig::pageOverview); });
    connect(supportAction, &QAction::triggered, this,
            [] { openInstallationPage(InstallationConfig::pageSupportTicket); });
    connect(aboutAction, &QAction::triggered, this, &MainWindow::showAbout);

    // The menu bar lives in the window here, not in the desktop's bar: its titles take the size of the entries.
    menuBar()->setStyleSheet(QStringLiteral("QMenuBar { font-size: 13px; }"));
    menuBar()->addMenu(fileMenu);
    menuBar()->addMenu(helpMenu);
}

void MainWindow::openSettings() {
    SettingsDialog dialog;
    dialog.setExportRunning(exportRunning);
    dialog.present(this, AppConfig::shared()->strings.common.settings);
    // Whatever the answer: a RAW image may need its new working space, and the empty halves their background.
    if (splitView) {
        splitView->onGlobalSettingsChanged();
        splitView->updateEmptyImageColor();
    }
}

void MainWindow::showAbout() {
    const AppConfig* config = AppConfig::shared();
    const QString title = config->strings.dialog.about.title;
    InfoDialog dialog;
    dialog.setInfo(title, config->strings.formats.aboutVersion.arg(config->version));
    dialog.present(this, title);
}

void MainWindow::layoutSubviews() {
    if (!rootView)
        return;
    const AppConfig* c = AppConfig::shared();
    rootView->setFrame(QRectF(centralWidget()->contentsRect()));
    const QRect r = rootView->rect();
    const int x0 = r.x() + c->outerMargin;
    const int y0 = r.y() + c->outerMargin;
    const int cw = r.width() - 2 * c->outerMargin;
    const int ch = r.height() - 2 * c->outerMargin;
    const int rightX = x0 + cw - c->rightColumnWidth;

    // The logo band starts at the window's top edge, above the content margin.
    int top = y0;
    if (!logoArea->backingWidget->isHidden()) {
        logoArea->setFrame(QRectF(rightX, 0, c->rightColumnWidth, 32));
        top = 32;
    }
    // A window lower than the layout was made for (a small or scaled screen) keeps every control: the graph, a
    // view like the preview, gives up height to the settings column, never the column to it.
    const int settingsNeed = int(std::ceil(settingsArea->neededHeight()));
    const int cieHeight = std::clamp(y0 + ch - top - c->areaGap - settingsNeed, 0, c->cieGraphHeight);
    cieGraphArea->setFrame(QRectF(rightX, top, c->rightColumnWidth, cieHeight));
    const int settingsY = int(cieGraphArea->frame.y() + cieGraphArea->frame.height() + c->areaGap);
    settingsArea->setFrame(QRectF(rightX, settingsY, c->rightColumnWidth, y0 + ch - settingsY));

    const int leftW = cw - c->rightColumnWidth - c->areaGap;
    const int splitH = ch - c->thumbnailStripHeight - c->areaGap;
    splitViewArea->setFrame(QRectF(x0, y0, leftW, splitH));
    const int stripY = y0 + ch - c->thumbnailStripHeight;
    thumbnailsArea->setFrame(QRectF(x0, stripY, leftW, c->thumbnailStripHeight));

    // Each line begins at the middle of its gap.
    const double half = c->areaGap * 0.5;
    columnSeparator->setFrame(QRectF(rightX - half, y0, c->separatorThickness, ch));
    stripSeparator->setFrame(QRectF(x0, stripY - half, leftW, c->separatorThickness));
    cieSeparator->setFrame(QRectF(rightX, settingsY - half, c->rightColumnWidth, c->separatorThickness));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::Move)
        if (DisplayService* displays = Global::shared()->displayService)
            displays->onWindowMoved();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    layoutSubviews();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (initialLoadStarted)
        return;
    initialLoadStarted = true;
    // Once the window manager has framed the window, its real title bar and borders are known: the window is fitted
    // again with them.
    QTimer::singleShot(250, this, [this] {
        const QRect outer = frameGeometry();
        const QRect inner = geometry();
        fitToScreen(QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom()));
    });
    // Posted, so that the catalogue's signals flow only once the window is on screen and every receiver connected.
    QTimer::singleShot(0, this, &MainWindow::performInitialLoad);
}

void MainWindow::performInitialLoad() {
    // The catalogue is read on a thread of its own while the window comes up; what follows waits until it has been.
    if (AssetDatabaseService* catalogue = Global::shared()->assetDatabaseService; catalogue && !catalogue->isLoaded()) {
        connect(catalogue, &AssetDatabaseService::catalogueLoaded, this, &MainWindow::performInitialLoad,
                Qt::SingleShotConnection);
        return;
    }
    // Told first, and closed before the catalogue starts: the catalogue's warnings then follow it, never on top.
    keptFilesNotice->presentOnce();
    thumbnailsWidget->initialize();
}
