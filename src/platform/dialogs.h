// IDialogs and QtDialogs: every box and question the program puts to the user.
#pragma once

#include <QString>
#include <optional>

// Everything the program tells or asks the user goes through this interface,
// so that windows stay testable without a person clicking boxes away.
class IDialogs
{
public:
    virtual ~IDialogs() = default;

    // Application-modal box, title "Postlark", the text, one OK button, no icon.
    virtual void Message(const QString& text) = 0;

    // Confirmation: title "Confirm", question icon, "&Yes" (default) and "&No";
    // Escape answers No. True for Yes.
    virtual bool Confirm(const QString& text) = 0;

    // A question whose Yes takes a risk (trusting a certificate, a login in
    // the clear): title "Confirm", warning icon, "&Yes" and "&No", with No
    // the default, so that Enter alone answers No; Escape answers No too.
    // True only for a Yes chosen on purpose.
    virtual bool ConfirmRisk(const QString& text) = 0;

    // Open-file dialog starting at initialPath; the confirmed file's full name,
    // or nothing when the user cancels.
    virtual std::optional<QString> OpenFile(const QString& initialPath, const QString& defaultSuffix) = 0;
};

// The real dialogs, built on QMessageBox and QFileDialog.
class QtDialogs : public IDialogs
{
public:
    void Message(const QString& text) override;
    bool Confirm(const QString& text) override;
    bool ConfirmRisk(const QString& text) override;
    std::optional<QString> OpenFile(const QString& initialPath, const QString& defaultSuffix) override;
};
