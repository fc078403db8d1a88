#pragma once

// The private state behind the public objects, shared between their source
// files.

#include "platform/odbc/Handles.h"
#include "platform/odbc/Odbc.h"
#include "platform/odbc/PreparedStatement.h"

#include <memory>
#include <optional>
#include <vector>

namespace joken::odbc {

struct Connection::Impl
{
    QString provider;
    QString connectionString;
    std::shared_ptr<detail::Session> session; // set while open
};

struct Command::Impl
{
    Connection* connection = nullptr;
    QString text;
    std::shared_ptr<detail::PreparedStatement> prepared;
    // Values assigned since the text was last set; unassigned markers are empty.
    std::vector<std::optional<ParameterValue>> values;

    // The statement for the current connection and text, prepared anew only
    // when either changed (or the connection was reopened). Throws Error.
    detail::PreparedStatement& prepare();
    void assign(int ordinal, const ParameterValue& value);
    // Runs the statement with the assigned values. Throws Error.
    std::shared_ptr<detail::PreparedStatement> execute(std::uint64_t& run);
};

} // namespace joken::odbc
