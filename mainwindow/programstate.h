#pragma once

#include <QString>

// The program state the start-up restores and the running bot and the exit read.
struct ProgramState
{
    QString botMode; // "1" commands, "2" auto-responder, "3" mirror; empty until restored
    quint8 agreementAccepted = 0;
    quint8 autoEnterOn = 0;
    bool hideAfterLogin = false;  // hide the windows after the next login
    qint16 reconnectInterval = 0; // minutes between watchdog probes; 0 = no probes
};
