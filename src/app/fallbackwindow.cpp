#include "app/fallbackwindow.h"

#include "app/popmenu.h"
#include "platform/floatinghints.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

FallbackWindow::FallbackWindow(PopMenu& menu, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FallbackWindow"));
    setWindowTitle(QStringLiteral("Postlark"));
    // Floats on a tiling desktop, but stays a window of its own (not a
    // dialog), so the taskbar lists it: it stands in for the tray.
    FloatLikeADialog(this);

    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    // The same actions as the menu, so captions, the check mark of
    // "&Enabled" and the handlers are the menu's own.
    auto* buttons = new QGridLayout;
    const QList<QAction*> commands = menu.commands();
    for (int i = 0; i < commands.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setDefaultAction(commands.at(i));
        button->setObjectName(commands.at(i)->objectName() + QLatin1String("Button"));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(button, i / 2, i % 2);
    }
    layout->addLayout(buttons);
}

void FallbackWindow::setStatusText(const QString& text)
{
    m_status->setText(text);
}

QString FallbackWindow::statusText() const
{
    return m_status->text();
}

void FallbackWindow::closeEvent(QCloseEvent* event)
{
    // This window is the program's only way back to the user; closing it
    // must not strand the program invisibly.
    event->ignore();
    showMinimized();
}
