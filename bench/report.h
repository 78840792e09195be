// Rows of the benchmark table, in Markdown, and the figures' units.
#pragma once

#include <QString>
#include <cstdio>

// One row of the results table, in Markdown: what was measured, the figure,
// the goal, and whether the goal is met (or by how much it is missed).
inline void printRow(const QString& measurement, const QString& figure, const QString& goal = QString(),
                     const QString& verdict = QString())
{
    std::printf("| %s | %s | %s | %s |\n", qPrintable(measurement), qPrintable(figure), qPrintable(goal),
                qPrintable(verdict));
    std::fflush(stdout);
}

inline QString ms(double nanoseconds)
{
    return QString::number(nanoseconds / 1e6, 'f', 2) + QStringLiteral(" ms");
}

// "met", or the gap: how far above its bound the figure is.
inline QString verdictAtMost(double value, double bound)
{
    if (value <= bound)
        return QStringLiteral("met");
    return QStringLiteral("missed: %1 above the goal")
        .arg(QString::number((value / bound - 1) * 100, 'f', 0) + u'%');
}
