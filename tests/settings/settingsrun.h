// SettingsRun: one run of the program as far as the settings store sees it.
#pragma once

#include "fakedialogs.h"
#include "fakelauncher.h"
#include "settings/form1.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

// The login window's fields, the settings window, the check timer and the
// store over one settings file.
struct SettingsRun
{
    explicit SettingsRun(const QString& file) : settings(dialogs, file)
    {
        userid = new QLineEdit(&login);
        password = new QLineEdit(&login);
        Addressc = new QComboBox(&login);
        Addressc->setEditable(true);
        CoverPnl = new QWidget(&login);
        CoverPnl->hide();
        signIn = new QCheckBox(&login);
        timer.setInterval(300000);
        form1.OnSave = [this] { settings.SaveFromSettingsWindow(fields(), form1.options()); };
    }

    LoginFields fields() const { return {userid, password, Addressc, CoverPnl, signIn}; }
    // The start-up load, and the settings window showing what it loaded.
    void start()
    {
        settings.Open();
        settings.Load(fields(), form1.options(), timer);
        form1.loadOptions();
    }
    void logIn(const QString& address, const QString& user = QStringLiteral("u"))
    {
        Addressc->setCurrentText(address);
        userid->setText(user);
        settings.SaveAtLogin(fields(), form1.options());
    }
    // The settings window's OK.
    void pressOk() { form1.OKBtnClick(); }

    FakeDialogs dialogs;
    FakeLauncher launcher;
    TForm1 form1{dialogs, launcher};
    QWidget login;
    QLineEdit* userid;
    QLineEdit* password;
    QComboBox* Addressc;
    QWidget* CoverPnl;
    QCheckBox* signIn;
    QTimer timer;
    Settings settings;
};
