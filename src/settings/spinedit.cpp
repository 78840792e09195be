/*
 * Lets the user type any text and reads it as a number only on demand: Value, stepping and the
 * enabled buttons go through ReadValue, so no stored number can disagree with the field. New
 * bounds change that reading, not the shown text.
 */
#include "settings/spinedit.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    // Keep what the user typed, also when the field loses the focus.
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    setValue(m_minValue);
}

void SpinEdit::setBounds(int minValue, int maxValue)
{
    // Ordered here because std::clamp needs a lower bound that does not exceed the upper one.
    m_minValue = std::min(minValue, maxValue);
    m_maxValue = std::max(minValue, maxValue);
    update();
}

int SpinEdit::MaxLength() const
{
    return lineEdit()->maxLength();
}

void SpinEdit::setMaxLength(int length)
{
    lineEdit()->setMaxLength(length);
}

int SpinEdit::ReadValue(const QString& text, int minValue, int maxValue)
{
    // The 0* drops leading zeros but gives one back when nothing else is left: 007 captures 7, 000
    // captures 0. Padding therefore does not count towards the 18 digits that surely fit 64 bits.
    static const QRegularExpression wholeNumber(QStringLiteral("^[ \\t]*([+-]?)0*([0-9]+)[ \\t]*$"));
    const QRegularExpressionMatch match = wholeNumber.match(text);
    if (!match.hasMatch())
        return minValue;
    const bool negative = match.captured(1) == QLatin1String("-");
    const QString digits = match.captured(2);
    bool fits = false;
    const qlonglong magnitude = digits.size() <= 18 ? digits.toLongLong(&fits) : 0;
    // A number too long for any bound lies beyond the bound on its side.
    if (!fits)
        return negative ? minValue : maxValue;
    const qlonglong value = negative ? -magnitude : magnitude;
    return int(std::clamp<qlonglong>(value, minValue, maxValue));
}

int SpinEdit::Value() const
{
    return ReadValue(text(), m_minValue, m_maxValue);
}

void SpinEdit::setValue(int value)
{
    setText(QString::number(std::clamp(value, m_minValue, m_maxValue)));
}

void SpinEdit::setText(const QString& text)
{
    lineEdit()->setText(text);
    update();
}

void SpinEdit::stepBy(int steps)
{
    // Added in 64 bits so that a large step cannot overflow int before the clamp.
    const qlonglong stepped = qlonglong(Value()) + steps;
    setValue(int(std::clamp<qlonglong>(stepped, m_minValue, m_maxValue)));
    selectAll();
}

QValidator::State SpinEdit::validate(QString&, int&) const
{
    return QValidator::Acceptable;
}

void SpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    // With bounds 0 to 100, a typed 250 reads as 100, so only stepping down is offered.
    const int value = Value();
    if (value < m_maxValue)
        enabled |= StepUpEnabled;
    if (value > m_minValue)
        enabled |= StepDownEnabled;
    return enabled;
}
