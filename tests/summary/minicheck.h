// MiniCheck: the main window's mail check as far as the summary window sees it.
#pragma once

#include "pop3/headercapture.h"
#include "pop3/headerdigest.h"
#include "pop3/headertext.h"
#include "pop3/pop3client.h"
#include "summary/summary.h"

#include <QCheckBox>
#include <QList>
#include <QString>

// The main window's mail check as far as the summary window sees it: STAT,
// the list emptied when the mailbox shrank, then one connection per mail not
// yet listed with LIST n and TOP n 0 and a row for it. It notes the options
// it finds, so a test can see that a delete's re-check ran with them off.
class MiniCheck
{
public:
    struct Options
    {
        bool sound, popUp, ask;
        bool operator==(const Options&) const = default;
    };

    MiniCheck(TPop3Client& pop, TSummary& summary) : m_pop(pop), m_summary(summary)
    {
        pop.OnMessageLine = [this](QObject*) {
            m_capture.Take(m_pop.LastResponse());
            m_digest.Take(m_pop.LastResponse());
        };
    }

    void setOptionBoxes(QCheckBox* sound, QCheckBox* popUp, QCheckBox* ask)
    {
        m_sound = sound;
        m_popUp = popUp;
        m_ask = ask;
    }

    void run()
    {
        ++runs;
        if (m_sound)
            optionsSeen.append({m_sound->isChecked(), m_popUp->isChecked(), m_ask->isChecked()});
        m_pop.Connect();
        m_pop.Stat();
        mailCount = m_pop.MsgCount();
        m_pop.Quit();
        if (mailCount + 1 < nextToPop) {
            nextToPop = 1;
            m_summary.Clear();
        }
        while (mailCount > 0 && nextToPop <= mailCount) {
            m_capture.Reset();
            m_digest.Reset();
            m_pop.Connect();
            m_pop.Stat();
            mailCount = m_pop.MsgCount();
            m_pop.setMsgNum(nextToPop);
            m_pop.List();
            m_pop.setMsgNum(nextToPop);
            m_pop.setMsgLines(0);
            m_pop.Top();
            m_pop.Quit();
            m_summary.AddMail(QString::number(nextToPop), DecodeHeaderText(m_capture.FromPart()),
                              DecodeHeaderText(m_capture.SubjectPart()), {}, m_digest.Result());
            ++nextToPop;
        }
    }

    int mailCount = 0;
    int nextToPop = 1;
    int runs = 0;
    QList<Options> optionsSeen;

private:
    TPop3Client& m_pop;
    TSummary& m_summary;
    HeaderCapture m_capture;
    HeaderDigest m_digest;
    QCheckBox* m_sound = nullptr;
    QCheckBox* m_popUp = nullptr;
    QCheckBox* m_ask = nullptr;
};
