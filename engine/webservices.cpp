/*
 * Builds the three web sub-bots on one shared context, and gives that context a network manager
 * owned by this object when the caller passed none. install hands the bots to the engine's stages.
 */
#include "engine/webservices.h"

#include "engine/currencybot.h"
#include "engine/quotationbot.h"
#include "engine/weatherbot.h"

#include <QNetworkAccessManager>

#include <utility>

WebServices::WebServices(WebContext context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    // The network is set before any bot is built, because WeatherBot keeps a reference to
    // m_context.
    if (!m_context.network)
        m_context.network = new QNetworkAccessManager(this);
    m_weather = new WeatherBot(m_context, this);
    m_quotations = new QuotationBot(m_context, this);
    m_currency = new CurrencyBot(m_context, this);
}

WebServices::~WebServices() = default;

void WebServices::install(EngineStages &stages)
{
    stages.handleWeatherRequest = m_weather;
    stages.handleQuotationRequest = m_quotations;
    stages.handleCurrencyRequest = m_currency;
}
