// The saved radio settings going back: each was saved as the radio's own
// reply to its query, which sent back sets the same value; menu values go
// back inside the selection of their menu.
#include "calibration/core/TxGainCalibration.h"

namespace {
QString pop(QStringList& stack) { return stack.isEmpty() ? QString() : stack.takeLast(); }
const QString kRestore = QStringLiteral("TxGainRestore");
}

void TxGainCalibration::RestoreBand()
{
    for (QStringList* stack : {&strRestoreBandANTArray, &strRestoreBandPowerArray,
                               &strRestoreBandVfoArray, &strRestoreBandXITArray}) {
        const QString saved = pop(*stack);
        if (!saved.isEmpty())
            SendCommandNoResponse(kRestore, saved, 100);
    }
}

void TxGainCalibration::RestoreInitial()
{
    m_bRestoringInitial = true;
    const auto inMenu = [this](const char* select, const QString& value) {
        if (value.isEmpty())
            return;
        SendCommandNoResponse(kRestore, QLatin1String(select), 250);
        SendCommandNoResponse(kRestore, value, 100);
        SendCommandNoResponse(kRestore, QStringLiteral("MN255;"), 15);
    };
    inMenu("MN058;", m_strOriginalTunePower);
    for (const QString* value : {&m_strOriginalJ6, &m_strOriginalVfoA, &m_strOriginalVfoB,
                                 &m_strOriginalRitOffset, &m_strOriginalRit, &m_strOriginalXit,
                                 &m_strOriginalBand})
        SendCommandNoResponse(kRestore, *value, 100);
    inMenu("MN023;", m_strOriginalWJF9);
    m_bRestoringInitial = false;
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
