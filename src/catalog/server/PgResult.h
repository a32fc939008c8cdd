#pragma once

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

#include <memory>
#include <optional>

// One result of a PostgreSQL statement, owned (PQclear when it goes). A null result (a lost connection) counts as
// a failure.
class PgResult
{
public:
    PgResult() = default;
    explicit PgResult(PGresult* result)
        : m_result(result, &PQclear)
    {}

    // True when the statement ran (a command, or a query with its rows).
    bool ok() const
    {
        const ExecStatusType status = m_result ? PQresultStatus(m_result.get()) : PGRES_FATAL_ERROR;
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE;
    }
    // The libpq result (null for a lost connection).
    PGresult* raw() const { return m_result.get(); }
    int rows() const { return m_result ? PQntuples(m_result.get()) : 0; }
    bool isNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column) != 0; }
    // The value as UTF-8 text; nullopt for SQL NULL.
    std::optional<QString> text(int row, int column) const
    {
        if (isNull(row, column)) {
            return std::nullopt;
        }
        return QString::fromUtf8(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
    }
    // The value's bytes as the server sent them (binary results: the raw bytes).
    QByteArray bytes(int row, int column) const
    {
        return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
    }
    qint64 integer(int row, int column) const { return QByteArray(PQgetvalue(m_result.get(), row, column)).toLongLong(); }
    // The server's SQLSTATE ("40001", ...); empty when there is none.
    QByteArray sqlState() const
    {
        const char* state = m_result ? PQresultErrorField(m_result.get(), PG_DIAG_SQLSTATE) : nullptr;
        return state != nullptr ? QByteArray(state) : QByteArray();
    }
    // The server's message for a failed statement.
    QString error() const
    {
        return m_result ? QString::fromUtf8(PQresultErrorMessage(m_result.get())).trimmed() : QString();
    }

private:
    std::unique_ptr<PGresult, decltype(&PQclear)> m_result{nullptr, &PQclear};
};
