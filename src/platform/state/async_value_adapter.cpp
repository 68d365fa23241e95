/*
 * Holds the last state received from the provider and signals changed() once per update, after all
 * three fields are set; refresh() only invalidates, and the new state comes back through apply().
 */
#include "platform/state/async_value_adapter.h"

namespace verta::state {

QString AsyncValueAdapter::errorText() const
{
    if (!m_error)
        return {};
    return m_formatter ? m_formatter(m_error) : verta::errorText(m_error);
}

void AsyncValueAdapter::setErrorFormatter(ErrorFormatter formatter)
{
    m_formatter = std::move(formatter);
    // Without an error the text is empty under any formatter.
    if (m_error)
        Q_EMIT changed();
}

void AsyncValueAdapter::refresh()
{
    if (m_invalidate)
        m_invalidate();
}

void AsyncValueAdapter::apply(bool loading, std::optional<QVariant> value, std::exception_ptr error)
{
    m_loading = loading;
    m_value = std::move(value);
    m_error = std::move(error);
    Q_EMIT changed();
}

} // namespace verta::state
