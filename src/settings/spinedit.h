// SpinEdit: the number field of the settings window's minutes.
#pragma once

#include <QAbstractSpinBox>
#include <QString>

// A number field with up and down buttons whose text is the user's to type:
// it takes any text up to MaxLength characters, and Value() reads it by the
// field's rule. The buttons and arrow keys step the value by 1 within the
// bounds.
class SpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);

    int MinValue() const { return m_minValue; }
    int MaxValue() const { return m_maxValue; }
    void setBounds(int minValue, int maxValue);
    int MaxLength() const;
    void setMaxLength(int length);

    // The text read as a whole number and brought into the bounds; a text
    // that is no whole number counts as MinValue.
    int Value() const;
    // Shows value, brought into the bounds.
    void setValue(int value);
    // Shows text as it stands (cut to MaxLength).
    void setText(const QString& text);

    // The reading rule on its own: blanks around an optional sign and digits.
    static int ReadValue(const QString& text, int minValue, int maxValue);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int m_minValue = 0;
    int m_maxValue = 100;
};
