// The map of the code names only files and folders that exist: every path in
// backticks in docs/ARCHITECTURE.md is found in the tree.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtTest/QtTest>

namespace {
const QString Root = QStringLiteral(POSTLARK_SOURCE_DIR);

// The folders a path in the map may be relative to: the tree's top, or the
// folder its line speaks of (the map says "paths are under src/" and names
// the help pages and manual pages by their folder).
const QStringList Bases{QString(),
                        QStringLiteral("src/"),
                        QStringLiteral("resources/"),
                        QStringLiteral("docs/"),
                        QStringLiteral("tests/"),
                        QStringLiteral("tools/")};
// Where a bare file name must be found, somewhere below.
const QStringList Folders{QStringLiteral("src"),   QStringLiteral("tests"),       QStringLiteral("tools"),
                          QStringLiteral("bench"), QStringLiteral("scripts"),     QStringLiteral("resources"),
                          QStringLiteral("docs"),  QStringLiteral("fuzz"),        QStringLiteral("packaging"),
                          QStringLiteral(".ci"),   QStringLiteral("translations")};
const QStringList FileEndings{QStringLiteral(".h"),   QStringLiteral(".cpp"),  QStringLiteral(".sh"),
                              QStringLiteral(".md"),  QStringLiteral(".html"), QStringLiteral(".qrc"),
                              QStringLiteral(".txt"), QStringLiteral(".ts"),   QStringLiteral(".*")};

// A backticked text that names a file or folder of the tree; not a URL, a
// build product, the user's home, a placeholder or code.
bool isTreePath(const QString& text)
{
    static const QRegularExpression notAPath(QStringLiteral(R"([\s<>()$~]|::|://|^build/)"));
    if (text.contains(notAPath))
        return false;
    return text.contains(QLatin1Char('/')) ||
           std::any_of(FileEndings.begin(), FileEndings.end(),
                       [&](const QString& end) { return text.endsWith(end); });
}

// "name.*" stands for the files of that name with any ending.
bool existsAt(const QString& path)
{
    if (!path.endsWith(QLatin1String(".*")))
        return QFileInfo::exists(path);
    const QFileInfo info(path);
    return !QDir(info.path()).entryList({info.fileName()}, QDir::Files).isEmpty();
}
} // namespace

class TestMapPaths : public QObject
{
    Q_OBJECT

private slots:
    void everyPathExists();
};

void TestMapPaths::everyPathExists()
{
    QFile map(Root + QStringLiteral("/docs/ARCHITECTURE.md"));
    QVERIFY2(map.open(QIODevice::ReadOnly), qPrintable(map.fileName()));
    const QString text = QString::fromUtf8(map.readAll());

    QSet<QString> names; // of every file below the folders, for the bare names
    for (const QString& folder : Folders) {
        QDirIterator it(Root + QLatin1Char('/') + folder, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names.insert(QFileInfo(it.next()).fileName());
    }

    static const QRegularExpression backticked(QStringLiteral("`([^`\\n]+)`"));
    QStringList missing;
    int paths = 0;
    for (auto match = backticked.globalMatch(text); match.hasNext();) {
        const QString path = match.next().captured(1);
        if (!isTreePath(path))
            continue;
        ++paths;
        bool found = false;
        if (path.contains(QLatin1Char('/'))) {
            found = std::any_of(Bases.begin(), Bases.end(), [&](const QString& base) {
                return existsAt(Root + QLatin1Char('/') + base + path);
            });
        } else if (path.endsWith(QLatin1String(".*"))) {
            const QString stem = path.chopped(1); // "name."
            found = std::any_of(names.begin(), names.end(),
                                [&](const QString& name) { return name.startsWith(stem); });
        } else {
            found = names.contains(path);
        }
        if (!found && !missing.contains(path))
            missing << path;
    }
    QVERIFY2(paths > 100, qPrintable(QStringLiteral("only %1 paths in the map").arg(paths)));
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("not in the tree: ") + missing.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(TestMapPaths)
#include "tst_mappaths.moc"
