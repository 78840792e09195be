// SettingsFormat: the settings file's text, read into values and written back.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The text of the settings file, apart from where it lives and how it is
// written safely (SettingsStore). The file records the key
// HKEY_CURRENT_USER\Software\PLK_Postlark in its only section:
//
// File format (UTF-8, one value a line, blank lines ignored):
//     ; Postlark settings
//     [HKEY_CURRENT_USER\Software\PLK_Postlark]
//     "LastIP"="127.0.0.1"
// Names and string values are quoted; inside quotes \\ \" \n \r \t and \xHH
// are escapes. A value whose text after '=' is not a quoted string (a hand
// written `a,b` or `dword:5`) is a value of another type: it is kept and
// written back as it stands, but it does not read as a string. A comment
// (a line starting with ';' or '#') and a line the reader does not understand
// (and every line outside the section) are kept: they are written back byte
// for byte where they stood, except that lines before the section and in
// other sections go before and after the program's own section. The first
// line "; Postlark settings" is the program's own and written anew. Only a
// file with lines not understood and no section is not read at all.
//
// Names are compared without regard to letter case.
class SettingsFormat
{
public:
    struct Value
    {
        // A line kept as it stands (a comment or a line not understood), and
        // where it stood.
        enum class Kept
        {
            No,            // a value
            InSection,     // a line of the section that is no value
            BeforeSection, // a line before the section
            OtherSection   // a line of another section, or its heading
        };

        Value() = default;
        Value(const QString& valueName, const QString& valueData, bool valueIsString = true)
            : name(valueName), data(valueData), isString(valueIsString)
        {
        }

        QString name;
        QString data; // the text, or the raw line part of another type
        bool isString = true;
        Kept kept = Kept::No;
        QByteArray line; // the kept line's bytes, without its line break
    };

    struct ParseResult
    {
        bool ok = false;          // false: the file has no section, nothing is read
        int errorLine = 0;        // 1-based line of the first line not understood
        QString error;            // what is wrong there
        bool droppedTail = false; // an unfinished last line was left out
        QList<int> keptLines;     // 1-based lines not understood, kept in values
        QList<Value> values;      // in file order, one per name, kept lines among them
    };

    // The file's bytes as values. Pure and total: any bytes give a result.
    static ParseResult parse(QByteArrayView bytes);
    static QByteArray serialize(const QList<Value>& values);

    // The section's key path, HKEY_CURRENT_USER\Software\PLK_Postlark.
    static QString keyPath();
    // The one spelling that all spellings of a name compare as.
    static QString nameKey(const QString& name);
};
