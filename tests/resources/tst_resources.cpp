// The built-in pictures and help: every icon at both drawn sizes and sharp at every size,
// the logo, and the help's topics as anchors the help viewer finds.
#include "platform/helpviewer.h"
#include "platform/programicons.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <iterator>

namespace {

using IconFunction = QIcon (*)();

struct NamedIcon
{
    const char* name;
    IconFunction get;
    const char* drawing; // the drawings' name in the resources
};

const NamedIcon kIcons[] = {
    {"application", &AppIcon, "slot"},
    {"summary", &SummaryIcon, "letter"},
    {"settings", &SettingsIcon, "crossed"},
    {"program", &ProgramIcon, "program"},
};

QImage drawing(const NamedIcon& icon, int size)
{
    return QImage(QStringLiteral(":/icons/%1-%2.xpm").arg(QLatin1String(icon.drawing)).arg(size))
        .convertToFormat(QImage::Format_ARGB32);
}

QImage imageOf(const QIcon& icon, int size)
{
    return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// On a screen with pixelRatio pixels to a point.
QImage imageOf(const QIcon& icon, int size, qreal pixelRatio)
{
    return icon.pixmap(QSize(size, size), pixelRatio).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The 16 classic colours; every opaque pixel of our pictures is one of them.
bool isClassicColour(QRgb rgb)
{
    static const QRgb classic[] = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    for (QRgb c : classic)
        if ((rgb & 0xFFFFFF) == c)
            return true;
    return false;
}

bool onlyClassicColours(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) != 0 && (qAlpha(px) != 255 || !isClassicColour(px)))
                return false;
        }
    return true;
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT
private slots:
    void iconHasBothSizes_data();
    void iconHasBothSizes();
    void iconIsItsDrawingAtTheTraysSizes_data();
    void iconIsItsDrawingAtTheTraysSizes();
    void iconsAreSharpAtEverySize_data();
    void iconsAreSharpAtEverySize();
    void iconInARectangleIsItsSquareDrawingCentred_data();
    void iconInARectangleIsItsSquareDrawingCentred();
    void iconsArePairwiseDifferent();
    void iconAskedAgainAtASizeIsItsDrawingThere();
    void logoLoads();
    void helpHasContentsTopic();
    void helpAndReadmeTellTheDesktopsTexts_data();
    void helpAndReadmeTellTheDesktopsTexts();
    void helpTopicsAreAnchorsTheBrowserFinds();
};

void TestResources::iconHasBothSizes_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kIcons)); ++i)
        QTest::newRow(kIcons[i].name) << i;
}

void TestResources::iconHasBothSizes()
{
    QFETCH(int, index);
    const QIcon icon = kIcons[index].get();
    QVERIFY(!icon.isNull());
    // At both sizes of the drawings the icon is exactly the drawing.
    for (int size : {32, 16}) {
        const QImage image = imageOf(icon, size);
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY2(onlyClassicColours(image), "a colour outside the 16 classic ones");
        QVERIFY2(image == drawing(kIcons[index], size), "not the drawing");
    }
    // Callers compare icons by cacheKey() to know what is showing.
    QCOMPARE(kIcons[index].get().cacheKey(), icon.cacheKey());
}

void TestResources::iconIsItsDrawingAtTheTraysSizes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("pixelRatio");
    // The sizes the panels ask for (xfce4-panel, lxqt-panel and waybar: 22),
    // on plain screens and on screens with two pixels to a point.
    for (int i = 0; i < int(std::size(kIcons)); ++i)
        for (int size : {22, 24})
            for (qreal ratio : {1.0, 2.0})
                QTest::addRow("%s at %d, %gx", kIcons[i].name, size, ratio) << i << size << ratio;
}

void TestResources::iconIsItsDrawingAtTheTraysSizes()
{
    QFETCH(int, index);
    QFETCH(int, size);
    QFETCH(qreal, pixelRatio);
    const QImage image = imageOf(kIcons[index].get(), size, pixelRatio);
    const int pixels = qRound(size * pixelRatio);
    QCOMPARE(image.size(), QSize(pixels, pixels));
    QVERIFY2(onlyClassicColours(image),
             "blurred: a colour outside the 16 classic ones, or a half-clear pixel");
    const QImage drawn =
        QImage(QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(kIcons[index].drawing)).arg(pixels))
            .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(drawn.size(), QSize(pixels, pixels));
    QVERIFY2(image == drawn, "not the drawing, pixel by pixel");
    // Something is drawn, in more than one colour.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() >= 4);
}

void TestResources::iconsAreSharpAtEverySize_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("pixelRatio");
    // Whole multiples of the drawings: between them Qt's SVG renderer smooths
    // the squares' edges.
    for (int i = 0; i < int(std::size(kIcons)); ++i) {
        for (int size : {64, 128, 256})
            QTest::addRow("%s at %d", kIcons[i].name, size) << i << size << 1.0;
        QTest::addRow("%s at 32 on a 2x screen", kIcons[i].name) << i << 32 << 2.0;
        QTest::addRow("%s at 16 on a 2x screen", kIcons[i].name) << i << 16 << 2.0;
    }
}

void TestResources::iconsAreSharpAtEverySize()
{
    QFETCH(int, index);
    QFETCH(int, size);
    QFETCH(qreal, pixelRatio);
    const QImage image = imageOf(kIcons[index].get(), size, pixelRatio);
    const int pixels = qRound(size * pixelRatio);
    QCOMPARE(image.size(), QSize(pixels, pixels));
    // A blurred picture has colours between the drawing's and half-clear edges.
    QVERIFY2(onlyClassicColours(image), "blurred: a colour outside the 16 classic ones");
    // At a whole multiple of the large drawing, each of its pixels becomes a
    // square of the same colour.
    if (pixels % 32 == 0) {
        const QImage doubled =
            drawing(kIcons[index], 32).scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QVERIFY2(image == doubled, "not the drawing, pixel by pixel");
    }
}

void TestResources::iconInARectangleIsItsSquareDrawingCentred_data()
{
    QTest::addColumn<QSize>("rectangle");
    QTest::addColumn<QPoint>("corner"); // of the drawing inside it
    QTest::addColumn<int>("side");
    // An XEmbed tray of 32 pixels' height gives its icons 22 x 30.
    QTest::newRow("taller than wide") << QSize(22, 30) << QPoint(0, 4) << 22;
    QTest::newRow("wider than tall") << QSize(30, 22) << QPoint(4, 0) << 22;
    QTest::newRow("uneven margin") << QSize(24, 41) << QPoint(0, 8) << 24;
}

void TestResources::iconInARectangleIsItsSquareDrawingCentred()
{
    QFETCH(QSize, rectangle);
    QFETCH(QPoint, corner);
    QFETCH(int, side);
    QImage painted(rectangle, QImage::Format_ARGB32);
    painted.fill(Qt::transparent);
    {
        QPainter painter(&painted);
        AppIcon().paint(&painter, painted.rect());
    }
    const QImage drawn =
        QImage(QStringLiteral(":/icons/slot-%1.png").arg(side)).convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(painted.copy(QRect(corner, QSize(side, side))) == drawn, "not the drawing, pixel by pixel");
    // Nothing outside the square.
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            if (!QRect(corner, QSize(side, side)).contains(x, y))
                QCOMPARE(qAlpha(painted.pixel(x, y)), 0);
}

void TestResources::iconsArePairwiseDifferent()
{
    for (int size : {32, 16})
        for (int i = 0; i < int(std::size(kIcons)); ++i)
            for (int j = i + 1; j < int(std::size(kIcons)); ++j) {
                const QByteArray what =
                    QByteArray(kIcons[i].name) + " and " + kIcons[j].name + " at " + QByteArray::number(size);
                QVERIFY2(imageOf(kIcons[i].get(), size) != imageOf(kIcons[j].get(), size), what.constData());
                QVERIFY2(kIcons[i].get().cacheKey() != kIcons[j].get().cacheKey(), what.constData());
            }
}

void TestResources::iconAskedAgainAtASizeIsItsDrawingThere()
{
    // A tray asks at its size again and again, a menu at another in between.
    const QIcon icon = SummaryIcon();
    for (int size : {22, 22, 16, 22, 32, 32, 16}) {
        const QImage image = imageOf(icon, size);
        const QImage drawn =
            QImage(QStringLiteral(":/icons/letter-%1.png").arg(size)).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY2(image == drawn, qPrintable(QStringLiteral("not the drawing at %1").arg(size)));
    }
}

void TestResources::logoLoads()
{
    const QImage drawn = QImage(QStringLiteral(":/icons/logo.xpm")).convertToFormat(QImage::Format_ARGB32);
    const QPixmap logo = LogoPixmap();
    QVERIFY(!logo.isNull());
    QCOMPARE(logo.size(), QSize(88, 87));
    QVERIFY(onlyClassicColours(logo.toImage().convertToFormat(QImage::Format_ARGB32)));
    QVERIFY2(logo.toImage().convertToFormat(QImage::Format_ARGB32) == drawn, "not the drawing");
    // Sharp on a 2x screen: twice the pixels, each of the drawing's a square.
    const QPixmap sharp = LogoPixmap(2.0);
    QCOMPARE(sharp.deviceIndependentSize(), QSizeF(88, 87));
    QCOMPARE(sharp.size(), QSize(176, 174));
    QVERIFY2(sharp.toImage().convertToFormat(QImage::Format_ARGB32) ==
                 drawn.scaled(176, 174, Qt::IgnoreAspectRatio, Qt::FastTransformation),
             "blurred at 2x");
}

void TestResources::helpAndReadmeTellTheDesktopsTexts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("texts");
    // The program's own words, as it shows them in each language.
    QTest::newRow("help") << ":/help/postlark.html"
                          << QStringList{"Show new mail as desktop notifications", "message-new-email",
                                         "StatusNotifierItems", "a single click",
                                         "Postlark: no network, no mail check"};
    QTest::newRow("German help") << ":/help/postlark_de.html"
                                 << QStringList{"Neue Mail als Desktop-Hinweis", "message-new-email",
                                                "StatusNotifierItems", "einfacher Klick",
                                                "Postlark: kein Netz, keine Mailprüfung"};
    QTest::newRow("README") << POSTLARK_SOURCE_DIR "/README.md"
                            << QStringList{"Show new mail as desktop notifications", "message-new-email",
                                           "StatusNotifierItems", "a single click",
                                           "Postlark: no network, no mail check"};
}

void TestResources::helpAndReadmeTellTheDesktopsTexts()
{
    QFETCH(QString, file);
    QFETCH(QStringList, texts);
    InitProgramResources();
    QFile page(file);
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(file));
    // Line breaks in the page are blanks in the text.
    const QString text = QString::fromUtf8(page.readAll()).simplified();
    for (const QString& wanted : texts)
        QVERIFY2(text.contains(wanted), qPrintable(file + QStringLiteral(" does not say: ") + wanted));
}

void TestResources::helpHasContentsTopic()
{
    InitProgramResources();
    QFile help(HelpViewer::resourceFor(QStringLiteral("Postlark.hlp")));
    QVERIFY2(help.open(QIODevice::ReadOnly), qPrintable(help.fileName()));
    const QByteArray html = help.readAll();
    QVERIFY(html.contains("id=\"topic1\""));
    // The help is shown from the program itself: nothing may reach out. It
    // may show an address for the user to type elsewhere (a provider's
    // console), but no link or picture of it leads out of the help.
    QVERIFY(!html.contains("<script"));
    const QString text = QString::fromUtf8(html);
    const QRegularExpression outside(QStringLiteral("(href|src)\\s*=\\s*\"(?!#|qrc:)"),
                                     QRegularExpression::CaseInsensitiveOption);
    QVERIFY2(!outside.match(text).hasMatch(), qPrintable(outside.match(text).captured(0)));

    // Every link inside the help has its target, and every picture is ours.
    const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
    for (const QRegularExpressionMatch& m : link.globalMatch(text)) {
        const QString id = QStringLiteral("id=\"") + m.captured(1) + QLatin1Char('"');
        QVERIFY2(text.contains(id), qPrintable(m.captured(0)));
    }
    const QRegularExpression image(QStringLiteral("src=\"qrc(:/[^\"]+)\""));
    int images = 0;
    for (const QRegularExpressionMatch& m : image.globalMatch(text)) {
        QVERIFY2(QFile::exists(m.captured(1)), qPrintable(m.captured(1)));
        ++images;
    }
    QVERIFY(images > 0);
}

void TestResources::helpTopicsAreAnchorsTheBrowserFinds()
{
    InitProgramResources();
    QTextBrowser browser;
    browser.resize(500, 300);
    browser.setSource(QUrl(QStringLiteral("qrc:/help/postlark.html")));
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    // Each later topic lies further down: an anchor the browser cannot find
    // would leave the view where it was.
    int previous = -1;
    for (int topic = 1; topic <= 9; ++topic) {
        browser.scrollToAnchor(QStringLiteral("topic") + QString::number(topic));
        const int position = browser.verticalScrollBar()->value();
        QVERIFY2(position > previous, qPrintable(QStringLiteral("topic%1").arg(topic)));
        previous = position;
    }
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
