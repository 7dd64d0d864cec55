// The saved radio settings going back: each was saved as the radio's own
// reply to its query, which sent back sets the same value; menu values go
// back inside the selection of their menu. Each goes with its query behind
// it and counts as back only when the radio reads it back as saved: the
// radio may have stopped hearing, and a tune power left at 0 W would make
// the next TUNE run at the band's power.
#include "calibration/core/TxGainCalibration.h"

#include "calibration/core/WizardLink.h"

namespace {
QString pop(QStringList& stack) { return stack.isEmpty() ? QString() : stack.takeLast(); }
const QString kRestore = QStringLiteral("TxGainRestore");

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The value of a saved reply: what follows its two letters, without ";".
QString valueOf(const QString& reply) { return reply.mid(2).chopped(reply.endsWith(';') ? 1 : 0); }

// A frequency reply ("FA00007030000;") in MHz, at least three decimals.
QString megahertz(const QString& reply)
{
    QString mhz = QString::number(valueOf(reply).toLongLong() / 1e6, 'f', 6);
    while (mhz.endsWith(QLatin1Char('0')) && mhz.indexOf(QLatin1Char('.')) < mhz.size() - 4)
        mhz.chop(1);
    return mhz + QStringLiteral(" MHz");
}

// The bands as an owner names them.
QString bandName(int band)
{
    static const char* const names[] = {"1.8", "3.5", "5", "7", "10", "14",
                                        "18", "21", "24", "28", "50"};
    if (band < 0 || band >= TxGainCalibration::kBands)
        return QStringLiteral("band ") + QString::number(band);
    return QStringLiteral("the ") + QLatin1String(names[band]) + QStringLiteral(" MHz band");
}
} // namespace

QString TxGainCalibration::RunValue(Setting which, int band) const
{
    switch (which) {
    case Setting::TunePower: return QStringLiteral("MP000;");
    case Setting::Tuner: return QStringLiteral("MP001;");
    case Setting::J6: return QStringLiteral("J60;");
    case Setting::Rit: return QStringLiteral("RT0;");
    case Setting::Xit:
    case Setting::BandXit: return QStringLiteral("XT0;");
    case Setting::Band:
        return QStringLiteral("BN") + QString::number(m_ixBandNumber).rightJustified(2, QLatin1Char('0'))
               + QLatin1Char(';');
    case Setting::BandAntenna: return QStringLiteral("AN1;");
    case Setting::BandPower: return m_calibrationType == 0 ? QStringLiteral("PC004;") : QStringLiteral("PC006;");
    case Setting::BandVfoA: return c_apszCalibrationFrequencies.value(band);
    case Setting::VfoA:
    case Setting::VfoB:
    case Setting::RitOffset: break;
    }
    return QString();
}

bool TxGainCalibration::RestoreChecked(const QString& saved, const char* menu, const QString& runValue)
{
    const QString query = saved.left(2) + QLatin1Char(';');
    for (int i = 0; i < kRestoreTries; ++i) {
        // A menu value sets whichever menu is shown: any other menu (one
        // the radio did not hear itself leave) goes first, and the value
        // goes only once the radio took both, so that it never lands in
        // another menu.
        if (menu
            && (!leaveMenu(kRestore) || !SendCommandNoResponse(kRestore, QLatin1String(menu), 250))) {
            m_fMenuShown = true;
            if (link().Lost())
                return false;
            continue;
        }
        const QString reply = SendCommandAndGetResponse(kRestore, saved + query, 500);
        if (menu)
            leaveMenu(kRestore);
        if (same(reply, saved))
            return true;
        // The value the run left means the radio did not take the setter;
        // any other, that the setter set something else.
        if (!reply.isEmpty() && !same(reply, runValue))
            NoteUnknownChange(kRestore, saved, reply);
        // No answer to five tries: one more would only take as long.
        if ((reply.isEmpty() && !m_fRefusedRun) || link().Lost())
            return false;
    }
    return false;
}

QString TxGainCalibration::UnconfirmedLine(Setting which, const QString& saved, int band) const
{
    // What the run set each to; a saved value that is already that was
    // never changed, so the radio holds it whatever the read-back said.
    const auto unchangedIf = [&](const char* runSet) { return same(saved, QLatin1String(runSet)); };
    const QString its = QStringLiteral("The ZN7's ");
    const QString onBand = QStringLiteral(" on ") + bandName(band);
    const QString notBack = QStringLiteral(" may not be back at ");
    switch (which) {
    case Setting::TunePower:
        return unchangedIf("MP000;") ? QString()
                                     : QStringLiteral("The ZN7's tune power may still be 0 W: check menu 58");
    case Setting::Tuner:
        return unchangedIf("MP001;") ? QString()
                                     : QStringLiteral("The ZN7's tuner setting may still be 1: check menu 23");
    case Setting::J6:
        return unchangedIf("J60;") ? QString() : its + QStringLiteral("J6 setting") + notBack + valueOf(saved);
    case Setting::VfoA:
        return its + QStringLiteral("VFO A") + notBack + megahertz(saved);
    case Setting::VfoB:
        return its + QStringLiteral("VFO B") + notBack + megahertz(saved);
    case Setting::RitOffset: {
        const QString v = valueOf(saved);
        const QString hz = v.left(1) + QString::number(qAbs(v.toInt()));
        return its + QStringLiteral("RIT offset") + notBack + hz + QStringLiteral(" Hz");
    }
    case Setting::Rit:
        return unchangedIf("RT0;") ? QString() : its + QStringLiteral("RIT may not be back on");
    case Setting::Xit:
        return unchangedIf("XT0;") ? QString() : its + QStringLiteral("XIT may not be back on");
    case Setting::Band:
        return QStringLiteral("The ZN7 may not be back on ") + bandName(valueOf(saved).toInt());
    case Setting::BandAntenna:
        return unchangedIf("AN1;") ? QString()
                                   : its + QStringLiteral("antenna") + onBand + notBack
                                         + QStringLiteral("ANT ") + valueOf(saved);
    case Setting::BandPower:
        // The run set 4 W, then 6 W for the second phase.
        return unchangedIf(m_calibrationType == 0 ? "PC004;" : "PC006;")
                   ? QString()
                   : its + QStringLiteral("power") + onBand + notBack
                         + QString::number(valueOf(saved).toInt()) + QStringLiteral(" W");
    case Setting::BandVfoA:
        return its + QStringLiteral("VFO A") + onBand + notBack + megahertz(saved);
    case Setting::BandXit:
        return unchangedIf("XT0;") ? QString() : its + QStringLiteral("XIT") + onBand + QStringLiteral(" may not be back on");
    }
    return QString();
}

void TxGainCalibration::noteUnconfirmed(const QString& line)
{
    if (!line.isEmpty() && !m_unconfirmed.contains(line))
        m_unconfirmed << line;
}

void TxGainCalibration::Restore(Setting which, const QString& saved, int band)
{
    if (saved.isEmpty())
        return; // nothing was saved, so nothing was changed
    if (link().Lost()) {
        // Nothing reaches the radio now; it all goes again once the link
        // is open, or is named.
        noteUnconfirmed(UnconfirmedLine(which, saved, band));
        return;
    }
    const char* menu = which == Setting::TunePower ? "MN058;" : which == Setting::Tuner ? "MN023;" : nullptr;
    if (!RestoreChecked(saved, menu, RunValue(which, band)))
        noteUnconfirmed(UnconfirmedLine(which, saved, band));
}

bool TxGainCalibration::RestoreBand()
{
    // Antenna, power, VFO A, XIT, in that order; one the radio did not
    // confirm goes back on its list (the others leave an empty entry), so
    // the band is handed back again, or named, like one a run left.
    QStringList* const lists[] = {&strRestoreBandANTArray, &strRestoreBandPowerArray,
                                  &strRestoreBandVfoArray, &strRestoreBandXITArray};
    const Setting kinds[] = {Setting::BandAntenna, Setting::BandPower, Setting::BandVfoA, Setting::BandXit};
    QString left[4];
    bool all = true;
    for (int i = 0; i < 4; ++i) {
        const QString saved = pop(*lists[i]);
        if (!saved.isEmpty() && (link().Lost() || !RestoreChecked(saved, nullptr, RunValue(kinds[i], m_ixBandNumber)))) {
            left[i] = saved;
            all = false;
        }
    }
    if (!all)
        for (int i = 0; i < 4; ++i)
            lists[i]->push_back(left[i]);
    return all;
}

void TxGainCalibration::NameBandLeft()
{
    const int band = m_ixBandNumber;
    const struct {
        Setting which;
        const QStringList& stack;
    } bandLists[] = {{Setting::BandAntenna, strRestoreBandANTArray},
                     {Setting::BandPower, strRestoreBandPowerArray},
                     {Setting::BandVfoA, strRestoreBandVfoArray},
                     {Setting::BandXit, strRestoreBandXITArray}};
    for (const auto& l : bandLists)
        if (!l.stack.isEmpty() && !l.stack.last().isEmpty())
            noteUnconfirmed(UnconfirmedLine(l.which, l.stack.last(), band));
}

void TxGainCalibration::RestoreInitial()
{
    m_bRestoringInitial = true;
    Restore(Setting::TunePower, m_strOriginalTunePower);
    Restore(Setting::J6, m_strOriginalJ6);
    Restore(Setting::VfoA, m_strOriginalVfoA);
    Restore(Setting::VfoB, m_strOriginalVfoB);
    Restore(Setting::RitOffset, m_strOriginalRitOffset);
    Restore(Setting::Rit, m_strOriginalRit);
    Restore(Setting::Xit, m_strOriginalXit);
    Restore(Setting::Band, m_strOriginalBand);
    Restore(Setting::Tuner, m_strOriginalWJF9);
    m_bRestoringInitial = false;
}

void TxGainCalibration::NameAllUnrestored()
{
    // The band the run was in the middle of has its entries on top.
    NameBandLeft();
    const struct {
        Setting which;
        const QString& saved;
    } initial[] = {{Setting::TunePower, m_strOriginalTunePower}, {Setting::J6, m_strOriginalJ6},
                   {Setting::VfoA, m_strOriginalVfoA},           {Setting::VfoB, m_strOriginalVfoB},
                   {Setting::RitOffset, m_strOriginalRitOffset}, {Setting::Rit, m_strOriginalRit},
                   {Setting::Xit, m_strOriginalXit},             {Setting::Band, m_strOriginalBand},
                   {Setting::Tuner, m_strOriginalWJF9}};
    for (const auto& s : initial)
        if (!s.saved.isEmpty())
            noteUnconfirmed(UnconfirmedLine(s.which, s.saved, -1));
}

void TxGainCalibration::EmptyPerBandOriginalValues()
{
    strRestoreBandVfoArray.clear();
    strRestoreBandXITArray.clear();
    strRestoreBandANTArray.clear();
    strRestoreBandPowerArray.clear();
}

void TxGainCalibration::EmptyPhase1OriginalValues()
{
    EmptyPerBandOriginalValues();
    for (QString* value : {&m_strOriginalTunePower, &m_strOriginalJ6, &m_strOriginalVfoA,
                           &m_strOriginalVfoB, &m_strOriginalRitOffset, &m_strOriginalRit,
                           &m_strOriginalXit, &m_strOriginalBand, &m_strOriginalWJF9})
        value->clear();
}
