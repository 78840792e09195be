// SettingsStore: the per-user settings file of named string values.
#pragma once

#include "settings/settingsformat.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The per-user store of named string values, the program's counterpart of the
// key HKEY_CURRENT_USER\Software\PLK_Postlark: one text file that records that
// key path in its only section, by default
//     <config>/postlark/Software/PLK_Postlark.ini
// where <config> is $XDG_CONFIG_HOME or ~/.config. The folder postlark stands
// for the user's root key and Software for the key of that name.
//
// The file's text is SettingsFormat's (settingsformat.h): values, comments
// and lines the reader does not understand, all kept at a write.
//
// Names are compared without regard to letter case; a write to an existing
// value keeps the stored spelling of its name. Every write replaces the file
// atomically under the rules of PrivateFile (temporary file of mode 0600,
// flush to disk, rename, folder flushed), so it replaces a link at the path
// rather than writing through it; but open() refuses a link there, a file of
// another user and one that others can change.
class SettingsStore
{
public:
    using Value = SettingsFormat::Value;

    // The largest file open() reads; a write that would make the file
    // larger is refused, so the program never writes a file it would not
    // read back. Of it, the lines the reader does not understand take at
    // most MaxKeptBytes: those beyond are left out at open(), with a copy of
    // the file kept beside it.
    static constexpr qsizetype MaxFileBytes = 1024 * 1024;
    static constexpr qsizetype MaxKeptBytes = 256 * 1024;

    static QString defaultFilePath();

    explicit SettingsStore(const QString& filePath);

    // Opens the store, creating the file (and missing folders, mode 0700)
    // when absent; the two folders above the file are made the owner's alone.
    // A file without the section is renamed aside (mode 0600) and a fresh one
    // started. A link at the path, a file of another user or one that others
    // may write is neither read nor written. False when the store cannot be
    // used for writing; notes() then says why in words for the user.
    bool open();

    QString filePath() const { return m_filePath; }
    bool existedBefore() const { return m_existedBefore; }
    // Whether open() read the values of an existing file.
    bool valuesLoaded() const { return m_valuesLoaded; }
    // Problems met by open(), each a sentence for the user.
    QStringList notes() const { return m_notes; }

    // The text up to its first zero character; empty when missing; nothing
    // when the value is of another type than a string.
    std::optional<QString> readString(const QString& name) const;
    // False with *error set when the file could not be written; the store then
    // keeps what the file holds.
    bool writeString(const QString& name, const QString& text, QString* error = nullptr);
    bool removeValue(const QString& name, QString* error = nullptr);
    // Several writes and removals in one replacement of the file, so that a
    // reader never sees some of them without the others: a text is written,
    // nothing removes the value. False with *error set, the store unchanged,
    // when the file could not be written.
    struct Change
    {
        QString name;
        std::optional<QString> text;
    };
    bool apply(const QList<Change>& changes, QString* error = nullptr);

    QList<Value> values() const { return m_values; }

private:
    qsizetype indexOf(const QString& name) const;
    bool commit(const QList<Value>& values, QString* error);
    void setValues(const QList<Value>& values);
    void readExisting();
    // Keeps a copy of the file's bytes beside it, telling why with told
    // (which takes the file and the copy's name, or only the file when no
    // copy could be made).
    void keepCopy(const QByteArray& bytes, const char* toldWithCopy, const char* toldWithout);
    QString asideName() const;

    QString m_filePath;
    QList<Value> m_values;
    QHash<QString, qsizetype> m_index; // case-folded name -> place in m_values
    bool m_existedBefore = false;
    bool m_writable = false;
    bool m_valuesLoaded = false;
    QStringList m_notes;
};
