#include "ServerAddress.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

bool fail(QString* error, const QString& why)
{
    // Callers that need no reason may pass a null error.
    if (error != nullptr) {
        *error = why;
    }
    return false;
}

} // namespace

bool ServerAddress::looksLikeAddress(const QString& text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::optional<ServerAddress> ServerAddress::parse(const QString& text, QString* error)
{
    const QString example = QStringLiteral("postgresql://usuario@servidor:5432/base");
    if (!looksLikeAddress(text)) {
        fail(error, QStringLiteral("«%1» no es la dirección de un servidor (%2).").arg(text, example));
        return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        fail(error, QStringLiteral("La dirección del servidor no es válida: %1").arg(url.errorString()));
        return std::nullopt;
    }
    if (!url.password().isEmpty() || text.section(QLatin1Char('@'), 0, 0).count(QLatin1Char(':')) > 1) {
        // An address ends up in shell histories, process lists and settings files.
        fail(error,
             QStringLiteral("La dirección del servidor no puede llevar la contraseña: guárdela en el llavero del "
                            "escritorio o en ~/.pgpass."));
        return std::nullopt;
    }
    ServerAddress address;
    address.user = url.userName();
    address.host = url.host();
    address.port = url.port(5432);
    // The path keeps its leading slash, so /tienda becomes tienda. With /a/b the name would be
    // a/b, which the next test refuses.
    address.database = url.path().mid(1);
    if (address.user.isEmpty() || address.host.isEmpty() || address.database.isEmpty() ||
        address.database.contains(QLatin1Char('/'))) {
        fail(error, QStringLiteral("La dirección del servidor necesita usuario, servidor y base: %1.").arg(example));
        return std::nullopt;
    }
    if (address.port <= 0 || address.port > 65535) {
        fail(error, QStringLiteral("El puerto de la dirección del servidor no es válido."));
        return std::nullopt;
    }
    const QUrlQuery query(url);
    // An unknown option is an error, so a misspelt certificado cannot pass unnoticed and leave the
    // connection without verification. If the option is repeated, the last value counts.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("certificado") || key == QLatin1String("sslrootcert")) {
            address.certificate = value;
        } else {
            fail(error, QStringLiteral("La dirección del servidor tiene una opción desconocida: «%1».").arg(key));
            return std::nullopt;
        }
    }
    return address;
}

QString ServerAddress::display() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(user);
    url.setHost(host);
    url.setPort(port);
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

// Changing the text display() gives would change this key too, and entries stored under the old
// one would no longer be found.
QString ServerAddress::keyringAccount() const
{
    return QStringLiteral("catalogo ") + display();
}
