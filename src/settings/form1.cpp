#include "settings/form1.h"

#include "platform/autostart.h"
#include "platform/centreonscreen.h"
#include "platform/dialogs.h"
#include "platform/launcher.h"
#include "platform/programicons.h"
#include "platform/shellwords.h"
#include "settings/linklabel.h"
#include "settings/mailboxespage.h"
#include "settings/spinedit.h"
#include "settings/useroptions.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace {

const QColor Silver(0xC0, 0xC0, 0xC0);
const QColor LinkBlue(0, 0, 255);
const QColor LinkPressed(128, 0, 128);

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QFont pixelFont(const QString& family, QFont::StyleHint hint, int pixels, bool bold)
{
    QFont font(family);
    font.setStyleHint(hint);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Places a control at its position, at least size but wide and high enough
// for its text in whatever font this desktop gives it.
template <typename Widget> Widget* place(Widget* widget, int x, int y, int width = 0, int height = 0)
{
    const QSize hint = widget->sizeHint();
    widget->setGeometry(x, y, std::max(width, hint.width()), std::max(height, hint.height()));
    return widget;
}

QFrame* panel(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

QCheckBox* checkBox(const QString& text, const char* name, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

TForm1::TForm1(UserOptions& options, IDialogs& dialogs, ILauncher& launcher, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_options(options),
      m_dialogs(dialogs), m_launcher(launcher),
      m_autoStartEntry(std::make_unique<AutoStartEntry>(QCoreApplication::applicationFilePath()))
{
    build();
}

TForm1::TForm1(IDialogs& dialogs, ILauncher& launcher, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_ownOptions(std::make_unique<UserOptions>()), m_options(*m_ownOptions), m_dialogs(dialogs),
      m_launcher(launcher),
      m_autoStartEntry(std::make_unique<AutoStartEntry>(QCoreApplication::applicationFilePath()))
{
    build();
}

void TForm1::build()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Postlark"));
    setWindowIcon(SettingsIcon());
    QPalette silver = palette();
    silver.setColor(QPalette::Window, Silver);
    silver.setColor(QPalette::Button, Silver);
    setPalette(silver);
    setAutoFillBackground(true);
    // Laid out for an 8 point face: the desktop's own family at that size.
    QFont face = font();
    face.setPointSize(8);
    setFont(face);
    // Six check boxes where the design had four: one row taller than designed,
    // and a row for forgetting the trusted certificates.
    setFixedSize(301, 308);

    QFrame* panel3 = panel(this, "Panel3");
    panel3->setGeometry(0, height() - 34, width(), 34);
    OKBtn = new QPushButton(tr("&OK"), panel3);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(82, 5, 134, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &TForm1::OKBtnClick);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, width(), height() - 34);
    Options = createSettingsPage();
    MailboxesTab = new MailboxesPage(m_dialogs, this);
    SignInPage = createSignInPage();
    TabSheet1 = createAboutPage();
    PageControl1->addTab(Options, tr("Settings"));
    PageControl1->addTab(MailboxesTab, tr("Mailboxes"));
    PageControl1->addTab(SignInPage, tr("Sign-in"));
    PageControl1->addTab(TabSheet1, tr("About"));
    // The first showing opens on About; later ones keep the page last chosen.
    PageControl1->setCurrentWidget(TabSheet1);

    loadOptions();
    // Every change takes effect at once, as the user makes it.
    for (QCheckBox* box : {Sound, PopUpChkBox, ask, Notify, SavePassWd})
        connect(box, &QCheckBox::toggled, this, &TForm1::takeOptions);
    for (QLineEdit* field : {path, ClientId, ClientSecret, AuthorizationUrl, TokenUrl, Scope, RevocationUrl})
        connect(field, &QLineEdit::textChanged, this, &TForm1::takeOptions);
}

void TForm1::loadOptions()
{
    const auto show = [](QCheckBox* box, bool ticked) {
        const QSignalBlocker blocker(box);
        box->setChecked(ticked);
    };
    show(Sound, m_options.sound);
    show(PopUpChkBox, m_options.popUp());
    show(ask, m_options.ask);
    ask->setEnabled(m_options.popUp());
    show(Notify, m_options.notify);
    show(SavePassWd, m_options.savePassword);
    Minits->setValue(m_options.minutes());
    const std::pair<QLineEdit*, const QString*> fields[] = {{path, &m_options.mailerPath},
                                                            {ClientId, &m_options.clientId},
                                                            {ClientSecret, &m_options.clientSecret},
                                                            {AuthorizationUrl, &m_options.authorizationUrl},
                                                            {TokenUrl, &m_options.tokenUrl},
                                                            {Scope, &m_options.scope},
                                                            {RevocationUrl, &m_options.revocationUrl}};
    for (const auto& [field, text] : fields) {
        if (field->text() == *text)
            continue;
        const QSignalBlocker blocker(field);
        field->setText(*text);
    }
}

void TForm1::takeOptions()
{
    // Pop-ups first: their change sets the question, which the box then says.
    m_options.setPopUp(PopUpChkBox->isChecked());
    m_options.ask = ask->isChecked();
    m_options.sound = Sound->isChecked();
    m_options.notify = Notify->isChecked();
    m_options.savePassword = SavePassWd->isChecked();
    m_options.setMinutes(MinitsValue());
    m_options.mailerPath = path->text();
    m_options.clientId = ClientId->text();
    m_options.clientSecret = ClientSecret->text();
    m_options.authorizationUrl = AuthorizationUrl->text();
    m_options.tokenUrl = TokenUrl->text();
    m_options.scope = Scope->text();
    m_options.revocationUrl = RevocationUrl->text();
}

TForm1::~TForm1() = default;

QWidget* TForm1::createSettingsPage()
{
    auto* page = new QWidget(this); // parented at once, so that it lays out in the window's face
    page->setObjectName(QStringLiteral("Options"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QFrame* panel1 = panel(page, "Panel1");
    // "Check mails for every  ", the minutes and "mins" in one row; the label
    // ends where the minutes begin, however wide this face draws it.
    auto* every = place(new QLabel(tr("Check mails for every  "), panel1), 0, 0);
    Minits = new SpinEdit(panel1);
    Minits->setObjectName(QStringLiteral("Minits"));
    Minits->setBounds(UserOptions::MinMinutes, UserOptions::MaxMinutes);
    Minits->setMaxLength(30);
    Minits->setValue(UserOptions::DefaultMinutes);
    Minits->setGeometry(std::max(164, every->width() + 6), 5, 41, 22);
    const int textTop = Minits->y() + (Minits->height() - every->height()) / 2;
    every->move(Minits->x() - 2 - every->width(), textTop);
    place(new QLabel(tr("mins"), panel1), Minits->geometry().right() + 6, textTop);

    // Six boxes where the design had four: one row under the other.
    int row = Minits->geometry().bottom() + 2;
    auto nextRow = [&row](QCheckBox* box) {
        box->move(box->x(), row);
        row = box->geometry().bottom() + 1;
        return box;
    };
    Sound = nextRow(place(checkBox(tr("&Beep when mail arrives"), "Sound", panel1), 35, 0, 170, 17));
    PopUpChkBox =
        nextRow(place(checkBox(tr("&Pop up when mail arrives"), "PopUpChkBox", panel1), 35, 0, 169, 17));
    ask =
        nextRow(place(checkBox(tr("&Ask before popping more than one mail"), "ask", panel1), 35, 0, 209, 17));
    Notify = nextRow(
        place(checkBox(tr("Show new mail as desktop notifications"), "Notify", panel1), 35, 0, 239, 17));
    SavePassWd = nextRow(place(checkBox(tr("Save my password"), "SavePassWd", panel1), 35, 0, 239, 17));
    connect(PopUpChkBox, &QCheckBox::toggled, this, &TForm1::PopUpChkBoxClick);

    AutoStart =
        nextRow(place(checkBox(tr("Start Postlark when I log in"), "AutoStart", panel1), 35, 0, 239, 17));
    AutoStart->setChecked(m_autoStartEntry->IsEnabled());
    connect(AutoStart, &QCheckBox::toggled, this, &TForm1::AutoStartClick);
    panel1->setFixedHeight(std::max(116, AutoStart->geometry().bottom() + 3));
    layout->addWidget(panel1);

    // The path panel takes the rest of the page.
    QFrame* panel2 = panel(page, "Panel2");
    panel2->setMinimumHeight(70);
    place(new QLabel(tr("Path of the mail software for run mail.."), panel2), 7, 2);
    path = new QLineEdit(panel2);
    path->setObjectName(QStringLiteral("path"));
    path->setGeometry(5, 18, 285, path->sizeHint().height());
    Browse = new QPushButton(tr("&Browse..."), panel2);
    Browse->setObjectName(QStringLiteral("Browse"));
    place(Browse, 33, 44, 113, 23);
    ClearBtn = new QPushButton(tr("&Clear"), panel2);
    ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
    place(ClearBtn, 151, 44, 112, 23);
    // The panel's tab order: Clear, Browse, then the path.
    setTabOrder(ClearBtn, Browse);
    setTabOrder(Browse, path);
    connect(Browse, &QPushButton::clicked, this, &TForm1::BrowseClick);
    connect(ClearBtn, &QPushButton::clicked, this, &TForm1::ClearBtnClick);
    layout->addWidget(panel2, 1);

    // What the program keeps about the servers' security, and the way to
    // drop it when a mailbox knowingly moved.
    QFrame* panel6 = panel(page, "Panel6");
    ForgetTrustBtn = new QPushButton(tr("Forget trusted certificates"), panel6);
    ForgetTrustBtn->setObjectName(QStringLiteral("ForgetTrustBtn"));
    ForgetTrustBtn->setToolTip(tr("Also forgets which servers were reached with encryption and your answers "
                                  "about logins in the clear"));
    place(ForgetTrustBtn, 33, 4, 230, 23);
    panel6->setFixedHeight(ForgetTrustBtn->geometry().bottom() + 5);
    connect(ForgetTrustBtn, &QPushButton::clicked, this, &TForm1::ForgetTrustBtnClick);
    layout->addWidget(panel6);
    return page;
}

QWidget* TForm1::createSignInPage()
{
    auto* page = new QWidget(this); // parented at once, so that it lays out in the window's face
    page->setObjectName(QStringLiteral("SignIn"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QFrame* panel5 = panel(page, "Panel5");
    layout->addWidget(panel5);

    auto field = [panel5](const char* name, int x, int y, int width) {
        auto* edit = new QLineEdit(panel5);
        edit->setObjectName(QLatin1String(name));
        edit->setGeometry(x, y, width, edit->sizeHint().height());
        return edit;
    };
    // The registration: a text above a field as wide as the path's.
    auto* idLabel = place(new QLabel(tr("Client id of your registration:"), panel5), 7, 4);
    ClientId = field("ClientId", 5, idLabel->geometry().bottom() + 2, 285);
    auto* secretLabel = place(new QLabel(tr("Client secret (only if the provider gives one):"), panel5), 7,
                              ClientId->geometry().bottom() + 4);
    // The secret's field leaves room for "Sign out" beside it.
    ClientSecret = field("ClientSecret", 5, secretLabel->geometry().bottom() + 2, 285 - 112 - 5);
    ClientSecret->setEchoMode(QLineEdit::Password);
    SignOutBtn = new QPushButton(tr("Sign &out"), panel5);
    SignOutBtn->setObjectName(QStringLiteral("SignOutBtn"));
    SignOutBtn->setToolTip(tr("Forgets the sign-in with the provider here, and ends it at the provider "
                              "where it offers a way."));
    SignOutBtn->setGeometry(290 - 112, ClientSecret->y() + (ClientSecret->height() - 23) / 2, 112, 23);
    connect(SignOutBtn, &QPushButton::clicked, this, [this] {
        if (OnSignOut)
            OnSignOut();
    });
    idLabel->setBuddy(ClientId);
    secretLabel->setBuddy(ClientSecret);

    // The endpoints, for a server not in the provider table: a label beside each field.
    auto* otherLabel = place(new QLabel(tr("For a server Postlark does not know:"), panel5), 7,
                             ClientSecret->geometry().bottom() + 8);
    const QList<std::pair<QString, const char*>> rows{{tr("Sign-in page"), "AuthorizationUrl"},
                                                      {tr("Token address"), "TokenUrl"},
                                                      {tr("Scope"), "Scope"},
                                                      {tr("Sign-out address"), "RevocationUrl"}};
    QList<QLabel*> labels;
    int labelWidth = 0;
    for (const auto& row : rows) {
        labels << new QLabel(row.first, panel5);
        labelWidth = std::max(labelWidth, labels.last()->sizeHint().width());
    }
    const int fieldLeft = 7 + labelWidth + 6;
    int top = otherLabel->geometry().bottom() + 3;
    QList<QLineEdit*> fields;
    for (int i = 0; i < rows.size(); ++i) {
        fields << field(rows.at(i).second, fieldLeft, top, 290 - fieldLeft);
        place(labels.at(i), 7, top + (fields.last()->height() - labels.at(i)->sizeHint().height()) / 2);
        labels.at(i)->setBuddy(fields.last());
        top = fields.last()->geometry().bottom() + 3;
    }
    AuthorizationUrl = fields.at(0);
    TokenUrl = fields.at(1);
    Scope = fields.at(2);
    RevocationUrl = fields.at(3);
    AuthorizationUrl->setPlaceholderText(QStringLiteral("https://"));
    TokenUrl->setPlaceholderText(QStringLiteral("https://"));
    RevocationUrl->setPlaceholderText(tr("https:// (if there is one)"));
    return page;
}

QWidget* TForm1::createAboutPage()
{
    auto* page = new QWidget(this); // parented at once, so that it lays out in the window's face
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QFrame* panel4 = panel(page, "Panel4");
    layout->addWidget(panel4);

    // Its picture, the labels' faces and their places are set when the
    // window first shows (finishAboutPage).
    auto* image1 = new QLabel(panel4);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setGeometry(21, 14, 88, 87);
    image1->setScaledContents(true);

    auto* label4 = new QLabel(QStringLiteral("Postlark"), panel4);
    label4->setObjectName(QStringLiteral("Label4"));
    setTextColour(label4, Qt::red);
    (new QLabel(tr("Version 2.0"), panel4))->setObjectName(QStringLiteral("Label5"));
    (new QLabel(tr("Made by the Postlark developers, 2026"), panel4))
        ->setObjectName(QStringLiteral("Label6"));
    (new QLabel(tr("Visit us at :"), panel4))->setObjectName(QStringLiteral("Label8"));

    auto* label7 = new LinkLabel(QUrl(WebAddress()).host(), panel4);
    Label7 = label7;
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setCursor(Qt::PointingHandCursor);
    Label7->setAutoFillBackground(true);
    QPalette face = Label7->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    face.setColor(QPalette::WindowText, LinkBlue);
    Label7->setPalette(face);
    connect(label7, &LinkLabel::pressed, this, &TForm1::Label7MouseDown);
    connect(label7, &LinkLabel::released, this, [this](Qt::MouseButton button, bool inside) {
        // A left click opens the page before the text turns blue again.
        if (button == Qt::LeftButton && inside)
            Label7Click();
        Label7MouseUp();
    });
    return page;
}

QString TForm1::WebAddress()
{
    // A reserved example domain: it names nobody's site.
    return QStringLiteral("https://postlark.example/");
}

void TForm1::setMailboxes(MailboxList& list, IMailboxProbe& probe, IServerFinder& finder)
{
    MailboxesTab->attach(list, probe, finder);
}

int TForm1::MinitsValue() const
{
    return Minits->Value();
}

void TForm1::OKBtnClick()
{
    // Show the minutes as they count (a typed 45 is 30) before anything reads them.
    takeOptions();
    Minits->setValue(m_options.minutes());
    if (OnSave)
        OnSave();
    // The save may have put a box back to what is stored.
    loadOptions();
    if (CheckTimer) {
        const int interval = m_options.checkIntervalMs();
        // Setting an interval restarts a running timer: only a new one may.
        if (CheckTimer->interval() != interval)
            CheckTimer->setInterval(interval);
        if (CheckEnabled && CheckEnabled() && !CheckTimer->isActive())
            CheckTimer->start();
    }
    accept();
}

void TForm1::BrowseClick()
{
    const std::optional<QString> file = m_dialogs.OpenFile(m_lastOpenedFile, QStringLiteral("*.exe"));
    if (!file)
        return;
    m_lastOpenedFile = *file;
    // The field is a command line: a file name with blanks or quotes in it
    // must come back from the word splitting whole.
    path->setText(ShellWords::quote(*file));
}

void TForm1::ClearBtnClick()
{
    path->clear();
}

void TForm1::ForgetTrustBtnClick()
{
    if (!ForgetTrust)
        return;
    if (!m_dialogs.ConfirmRisk(
            tr("Forget the certificates you chose to trust, which servers were reached with "
               "encryption, and your answers about logins in the clear?\n\nDo this only "
               "when a mailbox really moved to another server. Postlark then asks again at "
               "the next login.")))
        return;
    QString error;
    const int removed = ForgetTrust(&error);
    if (removed < 0)
        m_dialogs.Message(tr("The choice could not be saved : ") + error);
    else if (removed == 0)
        m_dialogs.Message(tr("Postlark kept nothing about the servers' certificates."));
    else
        m_dialogs.Message(tr("Postlark has forgotten the trusted certificates."));
}

void TForm1::PopUpChkBoxClick()
{
    // ask is never ticked while pop-ups are off, and comes back ticked with them.
    const bool popUps = PopUpChkBox->isChecked();
    ask->setEnabled(popUps);
    ask->setChecked(popUps);
}

void TForm1::Label7Click()
{
    m_launcher.OpenUrl(QUrl(WebAddress()));
}

void TForm1::Label7MouseDown()
{
    setTextColour(Label7, LinkPressed);
}

void TForm1::Label7MouseUp()
{
    setTextColour(Label7, LinkBlue);
}

void TForm1::AutoStartClick(bool on)
{
    QString error;
    if (on ? m_autoStartEntry->Enable(&error) : m_autoStartEntry->Disable(&error))
        return;
    // The box shows what the desktop will do: put it back as it was.
    {
        const QSignalBlocker blocker(AutoStart);
        AutoStart->setChecked(!on);
    }
    m_dialogs.Message((on ? tr("Postlark cannot start when you log in: ")
                          : tr("Postlark cannot stop starting when you log in: ")) +
                      error);
}

void TForm1::reject()
{
    takeOptions();
    QDialog::reject();
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // The window has no Cancel: only OK closes it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm1::finishAboutPage()
{
    if (m_aboutFinished)
        return;
    m_aboutFinished = true;
    auto* logo = TabSheet1->findChild<QLabel*>(QStringLiteral("Image1"));
    logo->setPixmap(LogoPixmap(logo->devicePixelRatioF()));
    const auto label = [this](const char* name) {
        return TabSheet1->findChild<QLabel*>(QLatin1String(name));
    };
    QLabel* label4 = label("Label4");
    label4->setFont(pixelFont(QStringLiteral("Courier New"), QFont::TypeWriter, 32, true));
    place(label4, 128, 39);
    QLabel* label5 = label("Label5");
    label5->setFont(pixelFont(QStringLiteral("Serif"), QFont::Serif, 16, true));
    place(label5, 162, std::max(72, label4->geometry().bottom() + 1));
    QLabel* label6 = label("Label6");
    label6->setFont(pixelFont(QStringLiteral("Serif"), QFont::Serif, 13, false));
    place(label6, 18, 127);
    QLabel* label8 = label("Label8");
    label8->setFont(pixelFont(QStringLiteral("Sans Serif"), QFont::SansSerif, 13, false));
    place(label8, 34, 158);
    Label7->setFont(pixelFont(QStringLiteral("Serif"), QFont::Serif, 19, false));
    place(Label7, std::max(103, label8->geometry().right() + 4), 156, 154, 21);
}

void TForm1::showEvent(QShowEvent* event)
{
    finishAboutPage();
    QDialog::showEvent(event);
    CentreOnScreen(this);
}
