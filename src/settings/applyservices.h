#pragma once

#include "encoder/qualitychange.h"

#include <QString>

// The router port mappings as Apply re-arms them.
class PortMappings
{
public:
    virtual ~PortMappings() = default;
    // Removes the mappings of the saved web and streaming ports (TCP) and stops
    // both mapping timers.
    virtual void removeMappings() = 0;
    // Maps the saved ports 10 s from now.
    virtual void armFirstMapping() = 0;
};

// The web server as Apply restarts it.
class WebServing
{
public:
    virtual ~WebServing() = default;
    // Every later request is verified against these.
    virtual void putCredentialsInForce(const QString &user, const QString &password) = 0;
    // Closes every connection and listens on the saved web port.
    virtual void InitWebServer() = 0;
};

// The quality box's check of a chosen quality (MP3 capability dialogue).
class QualityChoice
{
public:
    using Result = QualityDecision;
    virtual ~QualityChoice() = default;
    virtual Result qualityChosen(const QString &quality) = 0;
};
