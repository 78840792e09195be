// measureSummary: the summary list's adds and header clicks, timed by its rows.
#pragma once

#include "samples.h"

#include <QList>

// The summary window's list: AddMail into a sorted list, and a header click
// on each column, at a given number of rows.
struct SummaryFigures
{
    int rows = 0;
    double addTotalMs = 0; // all AddMail calls
    double addPerRowUs = 0;
    QList<double> clickMs; // per column: the slower of two clicks (both directions)
    quint64 addComparisons = 0;
};

// clickRounds: clicks per column and direction.
SummaryFigures measureSummary(int rows, int clickRounds);
