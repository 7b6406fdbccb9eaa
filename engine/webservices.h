#pragma once

#include "engine/answerengine.h"
#include "engine/webcommon.h"

#include <QObject>

class WeatherBot;
class QuotationBot;
class CurrencyBot;

// The weather, quotation and currency sub-bots with their shared network access.
// Must outlive the engine whose stages it fills.
class WebServices : public QObject
{
    Q_OBJECT
public:
    explicit WebServices(WebContext context, QObject *parent = nullptr);
    ~WebServices() override;

    // Fills the three sub-bot stages, and nothing else.
    void install(EngineStages &stages);

    WeatherBot &weather() { return *m_weather; }
    QuotationBot &quotations() { return *m_quotations; }
    CurrencyBot &currency() { return *m_currency; }
    const WebContext &context() const { return m_context; }

private:
    WebContext m_context;
    WeatherBot *m_weather = nullptr;
    QuotationBot *m_quotations = nullptr;
    CurrencyBot *m_currency = nullptr;
};

inline void installWebStages(EngineStages &stages, WebServices &services)
{
    services.install(stages);
}
