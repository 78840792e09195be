// HeaderCapture: which lines of a TOP reply it takes, folded fields within their bound, and
// a reset between mails.
#include "pop3/headercapture.h"

#include <QTest>

class TestHeaderCapture : public QObject
{
    Q_OBJECT
private slots:
    void take_data();
    void take();
    void foldedFieldStaysWithinItsBound();
    void resetForgetsTheLastMail();
};

void TestHeaderCapture::take_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("headerText");
    QTest::addColumn<QString>("fromPart");
    QTest::addColumn<QString>("subjectPart");
    // The count starts at 1 and rises by one for each field taken, up to 3. So 1 means nothing
    // taken, 2 one field, and 3 that both places are used and later fields are passed over.
    QTest::addColumn<int>("headerLineCount");

    QTest::newRow("From then Subject")
        << QStringList{"Received: by x", "From: Ann", "To: b@example.org", "Subject: Hello", "Date: today"}
        << "From: Ann\r\nSubject: Hello\r\n"
        << " Ann"
        << " Hello" << 3;
    QTest::newRow("Subject first") << QStringList{"Subject: Hi", "From: Bob <b@example.org>"}
                                   << "Subject: Hi\r\nFrom: Bob <b@example.org>\r\n"
                                   << " Bob <b@example.org>"
                                   << " Hi" << 3;
    QTest::newRow("no Subject") << QStringList{"From: Ann", "Date: today"} << "From: Ann\r\n"
                                << " Ann"
                                << "" << 2;
    // The match is by exact letter case: three lines are passed over without using a place, so the
    // count is 2 after the one that fits.
    QTest::newRow("other letter case ignored")
        << QStringList{"from: ann", "FROM: ANN", "SUBJECT: X", "Subject: S"} << "Subject: S\r\n"
        << ""
        << " S" << 2;
    // A leading blank or tab marks a continuation, and there is no taken field to continue. X-From
    // does not start with From, and Subjects has an s where the colon must be.
    QTest::newRow("not at the line's start, or folded")
        << QStringList{" From: a", "\tSubject: b", "X-From: c", "Subjects: d"} << ""
        << ""
        << "" << 1;
    // Two From lines use up both places, so the Subject is lost. HeaderText holds both, FromPart
    // the later one.
    QTest::newRow("two From lines then a Subject")
        << QStringList{"From: A", "From: B", "Subject: S"} << "From: A\r\nFrom: B\r\n"
        << " B"
        << "" << 3;
    QTest::newRow("a third qualifying line ignored")
        << QStringList{"From: A", "Subject: S", "From: C", "Subject: T"} << "From: A\r\nSubject: S\r\n"
        << " A"
        << " S" << 3;
    // A continuation keeps its leading blank or tab and takes no place of its own: four lines make
    // two fields and a count of 3.
    QTest::newRow("folded Subject joined without its line break")
        << QStringList{"Subject: =?UTF-8?Q?first?=", " =?UTF-8?Q?_second?=", "\tthird", "From: Ann"}
        << "Subject: =?UTF-8?Q?first?= =?UTF-8?Q?_second?=\tthird\r\nFrom: Ann\r\n"
        << " Ann"
        << " =?UTF-8?Q?first?= =?UTF-8?Q?_second?=\tthird" << 3;
    // Date ends the From field, so " x" belongs to Date and is dropped with it.
    QTest::newRow("folded From after the Subject")
        << QStringList{"Subject: S", "From: Ann", "\t<ann@example.org>", "Date: today", " x"}
        << "Subject: S\r\nFrom: Ann\t<ann@example.org>\r\n"
        << " Ann\t<ann@example.org>"
        << " S" << 3;
    QTest::newRow("continuation of a field not taken")
        << QStringList{"To: b@example.org", " From: c", "Subject: S", "X-Mailer: m", " Subject: d"}
        << "Subject: S\r\n"
        << ""
        << " S" << 2;
    // The continuation goes with the ignored From. Appending it to the field taken last would turn
    // the subject into " S more".
    QTest::newRow("continuation of a third field")
        << QStringList{"From: A", "Subject: S", "From: C", " more"} << "From: A\r\nSubject: S\r\n"
        << " A"
        << " S" << 3;
    QTest::newRow("continuation of the later of two From lines")
        << QStringList{"From: A", " a", "From: B", " b"} << "From: A a\r\nFrom: B b\r\n"
        << " B b"
        << "" << 3;
    QTest::newRow("nothing after the colon") << QStringList{"From:", "Subject:"} << "From:\r\nSubject:\r\n"
                                             << ""
                                             << "" << 3;
}

void TestHeaderCapture::take()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, headerText);
    QFETCH(QString, fromPart);
    QFETCH(QString, subjectPart);
    QFETCH(int, headerLineCount);

    HeaderCapture capture;
    capture.Reset();
    for (const QString& line : lines)
        capture.Take(line);
    QCOMPARE(capture.HeaderText(), headerText);
    QCOMPARE(capture.FromPart(), fromPart);
    QCOMPARE(capture.SubjectPart(), subjectPart);
    QCOMPARE(capture.HeaderLineCount(), headerLineCount);
}

void TestHeaderCapture::foldedFieldStaysWithinItsBound()
{
    // A server may send any number of continuation lines: the field keeps
    // whole lines up to its bound and drops the rest, later short ones too.
    const QString piece = QLatin1Char(' ') + QString(99, QLatin1Char('x'));
    HeaderCapture capture;
    capture.Reset();
    capture.Take(QStringLiteral("Subject: s"));
    for (int i = 0; i < 1000; ++i)
        capture.Take(piece);
    capture.Take(QStringLiteral(" y"));
    // "Subject: s" has 10 characters and each piece 100. Nine pieces give 910; a tenth would make
    // 1010, past the bound, so 991 pieces are dropped. Joining the short line after them would
    // leave a gap in the text.
    const QString subject = QStringLiteral("Subject: s") + piece.repeated(9);
    QCOMPARE(capture.SubjectLine(), subject);
    QCOMPARE(capture.HeaderText(), subject + QStringLiteral("\r\n"));
    // Guards the test's own numbers: with a MaxFieldLength of 1010 or more, nine pieces would no
    // longer be the limit.
    QVERIFY(subject.size() + piece.size() > HeaderCapture::MaxFieldLength);

    // The next field has a bound of its own.
    capture.Take(QStringLiteral("From: f"));
    capture.Take(QStringLiteral(" y"));
    QCOMPARE(capture.FromLine(), QStringLiteral("From: f y"));
}

void TestHeaderCapture::resetForgetsTheLastMail()
{
    HeaderCapture capture;
    capture.Take("From: A");
    capture.Take("Subject: S");
    // This third field is ignored because both places are used. Reset must free the places as well
    // as clear the text, or "From: B" would not be taken.
    capture.Take("Subject: ignored");
    capture.Reset();
    QCOMPARE(capture.HeaderLineCount(), 1);
    capture.Take("From: B");
    QCOMPARE(capture.HeaderText(), QStringLiteral("From: B\r\n"));
    QCOMPARE(capture.SubjectLine(), QString());
    QCOMPARE(capture.SubjectPart(), QString());
    QCOMPARE(capture.HeaderLineCount(), 2);
}

QTEST_MAIN(TestHeaderCapture)
#include "tst_headercapture.moc"
