// "cmake --install" into a temporary DESTDIR: the programs, the desktop entry,
// the icon theme sizes, the help, the manual pages, the AppStream metadata
// and the package's documents land in the usual places below the prefix, and
// nowhere else.
#include "platform/programicons.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest/QTest>

namespace {

// Runs "cmake --install" on a finished build tree once and then inspects the files it left in a
// temporary directory. initTestCase does the install, and the tests after it reach the tree
// through staged(), which puts the temporary directory and the prefix before a relative path. The
// tests read the tree without changing it, so they do not depend on each other's results, only on
// the install. Outside programs judge some of the files: a missing validator or man skips the rest
// of that test, while a missing gzip fails it.
const QString prefix = QStringLiteral("/usr");
// The menu entry and the AppStream metadata share the software centres' id.
const QString appId = QStringLiteral("example.postlark.Postlark");
// Relative to the prefix and without a leading slash, as staged() expects. The file name must stay
// the id plus ".desktop", because the metadata test looks for exactly that name in the launchable
// element.
const QString desktopEntry = QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop");
const QString metainfo = QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml");

// The program's output and exit code, or a failure text when it cannot run.
struct Run
{
    // No finished program is reported with -1 here, so a caller that compares with 0 also catches
    // a run that never took place.
    int exitCode = -1;
    QByteArray output;
};
// Runs a program to its end and returns both of its output streams as one text. A program that
// cannot start, takes longer than 60 seconds or crashes gives exit code -1 and a sentence in place
// of the output, so callers can print the output whatever went wrong.
Run runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished() is false both for a program that never started and for one still running
    // at the limit. A crash counts as finished and shows only in exitStatus(), hence the second
    // condition.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, program.toUtf8() + " did not finish"};
    return {process.exitCode(), process.readAll()};
}

// The entry's "Key=value" lines of its [Desktop Entry] group.
QMap<QString, QString> readDesktopEntry(const QString& path)
{
    QMap<QString, QString> entry;
    QFile file(path);
    // An unreadable file gives an empty map. The caller then fails on its first value, so it
    // checks beforehand that the file exists to get a clearer message.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    // Keys ahead of the first group header belong to no group and are left out.
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each header switches the state anew, so the Name or Exec of a later group, such as
            // an action's, cannot replace the value of the main group.
            inGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // An index of -1 means no equals sign and 0 means an empty key; both lines are dropped.
        // Only the first sign splits, so "Exec=postlark --a=b" gives the key "Exec" and the value
        // "postlark --a=b". A repeated key keeps its last value.
        if (inGroup && equals > 0)
            entry.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return entry;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase before them.
// A slot whose name ends in _data fills the table for the slot of the same name, which then runs
// once for each row.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installsOnlyBelowThePrefix();
    void installsThePrograms_data();
    void installsThePrograms();
    void desktopEntryStartsTheInstalledProgram();
    void desktopEntryValidates();
    void iconsHaveTheirThemeSizes_data();
    void iconsHaveTheirThemeSizes();
    void trayPicturesAreTheDrawingsInTheTheme_data();
    void trayPicturesAreTheDrawingsInTheTheme();
    void theTrayShowsTheThemesPicturesByName();
    void scalableIconsAreInTheTheme_data();
    void scalableIconsAreInTheTheme();
    void installsTheHelp();
    void installsTheManualPages_data();
    void installsTheManualPages();
    void metainfoValidatesAndLaunchesTheMenuEntry();
    void installsCopyrightAndChangelog();

private:
    // Turns "bin/postlark" into the temporary directory followed by "/usr/bin/postlark". The
    // prefix brings its own leading slash, so the relative path must have none.
    QString staged(const QString& relative) const
    {
        return m_destDir.path() + prefix + QLatin1Char('/') + relative;
    }

    // Holds the installed tree for as long as the test object lives; the directory is deleted with
    // it.
    QTemporaryDir m_destDir;
};

// Does the one install that the other tests look at. When a check fails here, Qt Test does not run
// them, so they need not ask again whether the install worked.
void TestInstall::initTestCase()
{
    // There is no default for the build tree: without the variable the test stops with a message
    // instead of installing some other tree. The cmake program does have one, the "cmake" found on
    // the search path.
    const QString buildDir = qEnvironmentVariable("POSTLARK_BUILD_DIR");
    const QString cmake = qEnvironmentVariable("POSTLARK_CMAKE", QStringLiteral("cmake"));
    QVERIFY2(!buildDir.isEmpty(), "POSTLARK_BUILD_DIR names the build tree to install");
    QVERIFY(m_destDir.isValid());

    QProcess install;
    // setProcessEnvironment() replaces the whole environment, so the copy starts from the system's
    // own; with DESTDIR alone cmake would run without PATH.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // CMake puts DESTDIR in front of the absolute install paths, so a file meant for /usr/bin is
    // written below the temporary directory and the machine's own /usr stays as it is.
    environment.insert(QStringLiteral("DESTDIR"), m_destDir.path());
    install.setProcessEnvironment(environment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    // The prefix given here overrides the one the build tree was configured with, so the paths
    // made by staged() fit any build tree.
    install.start(cmake, {QStringLiteral("--install"), buildDir, QStringLiteral("--prefix"), prefix});
    // Without an argument waitForFinished() gives up after 30 seconds, which a large install on a
    // busy machine may exceed.
    QVERIFY2(install.waitForFinished(120000), "cmake --install did not finish in 2 minutes");
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());
}

// Walks the whole temporary directory and collects the files that lie elsewhere than below the
// prefix. They are gathered first and reported together, so one run names all of them.
void TestInstall::installsOnlyBelowThePrefix()
{
    QStringList outside;
    // Hidden files are left out of a listing unless asked for, so a stray dot file would go unseen
    // without that flag.
    QDirIterator files(m_destDir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The closing slash matters: without it a file below "/usr2" would pass as one below
        // "/usr".
        if (!path.startsWith(m_destDir.path() + prefix + QLatin1Char('/')))
            outside << path;
    }
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char('\n'))));
}

void TestInstall::installsThePrograms_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("the program") << QStringLiteral("bin/postlark");
    QTest::newRow("the POP3 tool") << QStringLiteral("bin/postlark-pop3");
}

void TestInstall::installsThePrograms()
{
    QFETCH(QString, path);
    const QFileInfo program(staged(path));
    // isFile() is false for a missing path as well as for a directory, and the message then shows
    // the path that was looked for.
    QVERIFY2(program.isFile(), qPrintable(program.filePath()));
    QVERIFY(program.isExecutable());
}

// Follows the references of the menu entry into the installed tree: the program in Exec must be an
// executable in bin, and the name in Icon must have a picture in the theme.
void TestInstall::desktopEntryStartsTheInstalledProgram()
{
    const QString path = staged(desktopEntry);
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    const QMap<QString, QString> entry = readDesktopEntry(path);

    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Postlark"));
    // Exec may hold arguments after the program, so only the text up to the first blank is used:
    // "postlark %u" gives "postlark".
    const QString program = entry.value(QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0);
    QVERIFY2(QFileInfo(staged(QStringLiteral("bin/") + program)).isExecutable(),
             qPrintable(QStringLiteral("Exec names '%1', which is not installed").arg(program)));
    // The list usually ends in a semicolon. Skipping empty parts makes "Network;Email;" two
    // categories and not three.
    const QStringList categories =
        entry.value(QStringLiteral("Categories")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVERIFY(categories.contains(QStringLiteral("Network")));
    QVERIFY(categories.contains(QStringLiteral("Email")));

    // The icon name must be found in the theme at every installed size.
    const QString icon = entry.value(QStringLiteral("Icon"));
    // A slash would make the value a file path, which desktops open directly instead of looking
    // the name up in the icon theme.
    QVERIFY(!icon.isEmpty() && !icon.contains(QLatin1Char('/')));
    const QStringList found =
        QDir(staged(QStringLiteral("share/icons/hicolor/32x32/apps")))
            .entryList({icon + QStringLiteral(".png"), icon + QStringLiteral(".xpm")}, QDir::Files);
    QVERIFY2(!found.isEmpty(), qPrintable(QStringLiteral("no icon named '%1'").arg(icon)));
}

// Demands silence as well as exit code 0, so a remark that the validator prints without failing
// also fails the test.
void TestInstall::desktopEntryValidates()
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (Debian package desktop-file-utils)");
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {staged(desktopEntry)});
    QVERIFY(validate.waitForFinished());
    const QByteArray findings = validate.readAll();
    QVERIFY2(validate.exitCode() == 0 && findings.trimmed().isEmpty(), findings.constData());
}

void TestInstall::iconsHaveTheirThemeSizes_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("16x16") << 16;
    QTest::newRow("32x32") << 32;
    // Row names put together at run time need addRow(), which formats them; newRow() takes a
    // finished text.
    for (int size : {22, 24, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

void TestInstall::iconsHaveTheirThemeSizes()
{
    QFETCH(int, size);
    // arg() replaces every place of the same marker, so 22 gives "22x22".
    const QDir apps(staged(QStringLiteral("share/icons/hicolor/%1x%1/apps").arg(size)));
    const QStringList icons =
        apps.entryList({QStringLiteral("postlark.png"), QStringLiteral("postlark.xpm")}, QDir::Files);
    // Exactly one file is wanted: a PNG and an XPM side by side would leave it to the desktop
    // which one is shown. The check must also come before first(), which needs a list that is not
    // empty.
    QCOMPARE(icons.size(), 1);
    const QImage image(apps.filePath(icons.first()));
    QVERIFY2(!image.isNull(), qPrintable(apps.filePath(icons.first())));
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY2(image.hasAlphaChannel(), "the icon's background must be transparent");
    // Drawn sharp: the drawing's few colours, no smoothed edges between them.
    QSet<QRgb> colours;
    // One fixed format with plain, not premultiplied, alpha makes the pixel values comparable
    // whether the file had a palette or not.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            QVERIFY2(qAlpha(pixel) == 0 || qAlpha(pixel) == 255, "a half-clear pixel: blurred");
            // The colour stored in a fully clear pixel is never seen, so it does not count.
            if (qAlpha(pixel) == 255)
                colours.insert(pixel);
        }
    // Smoothing between two opaque areas leaves the alpha at 255 and passes the check above, but
    // its blended tones raise the number of colours.
    QVERIFY2(colours.size() <= 16, "more colours than the drawing has: blurred");
}

// Makes 32 rows: four pictures in four sizes, each for normal and for doubled screens.
void TestInstall::trayPicturesAreTheDrawingsInTheTheme_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("drawing"); // in the program's resources
    // The first name is the file's in the theme, the second the one that its drawing has in the
    // resources.
    const QList<std::pair<const char*, const char*>> pictures{{"postlark", "program"},
                                                              {"postlark-slot", "slot"},
                                                              {"postlark-letter", "letter"},
                                                              {"postlark-crossed", "crossed"}};
    for (const auto& [name, drawing] : pictures)
        for (int size : {16, 22, 24, 32}) {
            QTest::addRow("%s %dx%d", name, size, size)
                << QString::fromLatin1(name) << QStringLiteral("%1x%1").arg(size)
                << QStringLiteral("%1-%2").arg(QLatin1String(drawing)).arg(size);
            // A folder with "@2" holds twice the pixels of its nominal size. For postlark-slot at
            // 22 the folder is "22x22@2" and the drawing "slot-44"; "slot-32" serves both "32x32"
            // and "16x16@2".
            QTest::addRow("%s %dx%d@2", name, size, size)
                << QString::fromLatin1(name) << QStringLiteral("%1x%1@2").arg(size)
                << QStringLiteral("%1-%2").arg(QLatin1String(drawing)).arg(2 * size);
        }
}

void TestInstall::trayPicturesAreTheDrawingsInTheTheme()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(QString, drawing);
    InitProgramResources();
    const QString file = staged(QStringLiteral("share/icons/hicolor/%1/apps/%2.png").arg(folder, name));
    // Both pictures are brought to the same format because QImage treats images of different
    // formats as unequal. Converting a null image gives a null image, so the check below still
    // notices a missing file.
    const QImage installed = QImage(file).convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!installed.isNull(), qPrintable(file));
    const QImage drawn =
        QImage(QStringLiteral(":/icons/%1.png").arg(drawing)).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!drawn.isNull());
    QVERIFY2(installed == drawn, "the installed picture is not the drawing, pixel by pixel");
}

void TestInstall::theTrayShowsTheThemesPicturesByName()
{
    // The tray is handed the icon under its theme name, so that a theme of
    // the desktop's own can replace the picture, and the pixels that the
    // installed theme holds under that name.
    const std::pair<QIcon, const char*> icons[] = {{AppIcon(), "postlark-slot"},
                                                   {SummaryIcon(), "postlark-letter"},
                                                   {SettingsIcon(), "postlark-crossed"},
                                                   {ProgramIcon(), "postlark"}};
    // Each icon function of the program is paired with the theme name it must carry, and then
    // compared with the installed files of that name.
    for (const auto& [icon, name] : icons) {
        QCOMPARE(icon.name(), QString::fromLatin1(name));
        for (int size : {22, 24}) {
            const QImage installed =
                QImage(staged(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(name)))
                    .convertToFormat(QImage::Format_ARGB32);
            // A picture scaled from another size would have other pixels, so equality calls for a
            // drawing of its own at 22 and at 24. A missing file also fails here, as a null image
            // does not equal the shown one.
            const QImage shown =
                icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
            QVERIFY2(shown == installed, name);
        }
    }
}

void TestInstall::scalableIconsAreInTheTheme_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"postlark", "postlark-slot", "postlark-letter", "postlark-crossed"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestInstall::scalableIconsAreInTheTheme()
{
    QFETCH(QString, name);
    const QString file = staged(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(name));
    // The renderer parses the file at once; a missing file and a faulty one both leave it invalid.
    QSvgRenderer svg(file);
    QVERIFY2(svg.isValid(), qPrintable(file));
    // The size comes from the document itself, so this pins the drawing's own grid and not a
    // scaled result.
    QCOMPARE(svg.defaultSize(), QSize(32, 32));
}

void TestInstall::installsTheHelp()
{
    // A folder that does not exist lists no files, so a missing folder and an empty one fail at
    // the same check.
    const QDir help(staged(QStringLiteral("share/doc/postlark")));
    const QStringList pages = help.entryList({QStringLiteral("*.html")}, QDir::Files);
    QVERIFY2(!pages.isEmpty(), qPrintable(help.path() + QStringLiteral(" holds no help page")));
    for (const QString& page : pages)
        QVERIFY2(QFileInfo(help.filePath(page)).size() > 0, qPrintable(page));
}

void TestInstall::installsTheManualPages_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("the program") << QStringLiteral("postlark");
    QTest::newRow("the POP3 tool") << QStringLiteral("postlark-pop3");
}

void TestInstall::installsTheManualPages()
{
    QFETCH(QString, name);
    const QString page = staged(QStringLiteral("share/man/man1/%1.1.gz").arg(name));
    // Comes before the search for man, so that the page's presence is tested on machines without
    // it too.
    QVERIFY2(QFileInfo(page).isFile(), qPrintable(page));
    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (man.isEmpty())
        QSKIP("man is not installed (Debian package man-db)");
    // man reads the compressed page and warns of every fault of its markup.
    const Run shown = runTool(man, {QStringLiteral("--warnings"), QStringLiteral("-E"),
                                    QStringLiteral("UTF-8"), QStringLiteral("-l"), page});
    QVERIFY2(shown.exitCode == 0, shown.output.constData());
    // The title in the page's header is written in capitals: for postlark-pop3 the text must hold
    // "POSTLARK-POP3". This shows that the page was really rendered.
    QVERIFY2(shown.output.contains(name.toUpper().toUtf8()), shown.output.constData());
    // man can print warnings and still exit with 0. They go to the error stream, which runTool()
    // merges into the output searched here.
    QVERIFY2(!shown.output.contains("warning"), shown.output.constData());
}

void TestInstall::metainfoValidatesAndLaunchesTheMenuEntry()
{
    const QString path = staged(metainfo);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    // The elements are searched as plain text and not parsed, so their spelling, quotes and inner
    // blanks must match exactly.
    const QString xml = QString::fromUtf8(file.readAll());
    QVERIFY(xml.contains(QStringLiteral("<id>") + appId + QStringLiteral("</id>")));
    const QString launchable =
        QStringLiteral("<launchable type=\"desktop-id\">") + appId + QStringLiteral(".desktop</launchable>");
    QVERIFY2(xml.contains(launchable), "the metadata must launch the installed menu entry");
    // The launchable id is only of use when the entry it names is installed under the same id.
    QVERIFY(QFileInfo(staged(desktopEntry)).isFile());

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (validator.isEmpty())
        QSKIP("appstreamcli is not installed (Debian package appstream)");
    // Without network access the verdict does not hang on whether the links in the metadata can be
    // reached.
    const Run check = runTool(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"), path});
    QVERIFY2(check.exitCode == 0, check.output.constData());
}

void TestInstall::installsCopyrightAndChangelog()
{
    const QDir doc(staged(QStringLiteral("share/doc/postlark")));
    QFile copyright(doc.filePath(QStringLiteral("copyright")));
    QVERIFY2(copyright.open(QIODevice::ReadOnly), qPrintable(copyright.fileName()));
    // Only the start of the line is compared, which leaves the format's version at its end free.
    QVERIFY(copyright.readLine().startsWith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/"));

    // The changelog's latest entry names the version that the build carries.
    const QString gzip = QStandardPaths::findExecutable(QStringLiteral("gzip"));
    // Required and not skipped, since the contents of the two compressed documents cannot be
    // checked without it.
    QVERIFY(!gzip.isEmpty());
    // "-dc" writes the unpacked text to the output and leaves the installed file in place for the
    // tests and runs that follow.
    const Run changelog =
        runTool(gzip, {QStringLiteral("-dc"), doc.filePath(QStringLiteral("changelog.gz"))});
    QCOMPARE(changelog.exitCode, 0);
    // The compiler joins the version into the literal. The closing bracket after it keeps a longer
    // version that merely begins alike from matching.
    QVERIFY2(changelog.output.startsWith("postlark (" POSTLARK_VERSION ") "), changelog.output.constData());

    // The README, where the help sends users for a provider's registration.
    const Run readme = runTool(gzip, {QStringLiteral("-dc"), doc.filePath(QStringLiteral("README.md.gz"))});
    QCOMPARE(readme.exitCode, 0);
    QVERIFY(readme.output.startsWith("# Postlark\n"));
    QVERIFY(readme.output.contains("## Mailboxes that take no password"));
}

// Pixmaps and icons need a GUI application object, which the guiless main would not create.
QTEST_MAIN(TestInstall)
#include "tst_install.moc"
