#include "StandInHttpRequest.h"

namespace {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

const QByteArray* findHeader(const HeaderList& headers, const QByteArray& name) {
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return &header.second;
    return nullptr;
}

// "name: value" lines separated by CRLF; false on a line without a colon.
bool parseHeaderLines(const QByteArray& block, HeaderList& headers) {
    const QList<QByteArray> lines = block.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

// The boundary parameter of a multipart content type, without quotes.
QByteArray boundaryOf(const QByteArray& contentType) {
    const QList<QByteArray> pieces = contentType.split(';');
    if (pieces.isEmpty() || pieces.first().trimmed().toLower() != "multipart/form-data")
        return QByteArray();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray piece = pieces[i].trimmed();
        if (!piece.toLower().startsWith("boundary="))
            continue;
        QByteArray value = piece.mid(9);
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QByteArray();
}

} // namespace

QByteArray StandInHttpRequest::Part::header(const QByteArray& name) const {
    const QByteArray* value = findHeader(headers, name);
    return value ? *value : QByteArray();
}

QByteArray StandInHttpRequest::header(const QByteArray& name) const {
    const QByteArray* value = findHeader(headers, name);
    return value ? *value : QByteArray();
}

bool StandInHttpRequest::hasHeader(const QByteArray& name) const {
    return findHeader(headers, name) != nullptr;
}

QList<StandInHttpRequest::Part> StandInHttpRequest::formParts() const {
    QList<Part> parts;
    const QByteArray boundary = boundaryOf(header("Content-Type"));
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype position = body.indexOf(delimiter);
    while (position >= 0) {
        position += delimiter.size();
        if (body.mid(position, 2) == "--")
            break; // the closing delimiter
        if (body.mid(position, 2) != "\r\n")
            break;
        position += 2;
        const qsizetype next = body.indexOf("\r\n" + delimiter, position);
        if (next < 0)
            break;
        const QByteArray whole = body.mid(position, next - position);
        const qsizetype headerEnd = whole.indexOf("\r\n\r\n");
        Part part;
        if (headerEnd < 0 || !parseHeaderLines(whole.left(headerEnd), part.headers))
            break;
        part.body = whole.mid(headerEnd + 4);
        parts.append(part);
        position = next + 2;
    }
    return parts;
}

StandInHttpRequest::ParseState StandInHttpRequest::take(QByteArray& buffer, StandInHttpRequest& request,
                                                        qsizetype maxSize) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return buffer.size() > maxSize ? ParseState::Malformed : ParseState::Incomplete;
    const QByteArray head = buffer.left(headerEnd);
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QByteArray requestLine = lineEnd < 0 ? head : head.left(lineEnd);
    const QList<QByteArray> words = requestLine.split(' ');
    if (words.size() != 3 || !words[2].startsWith("HTTP/1."))
        return ParseState::Malformed;
    StandInHttpRequest parsed;
    parsed.method = words[0];
    parsed.path = words[1];
    if (lineEnd >= 0 && !parseHeaderLines(head.mid(lineEnd + 2), parsed.headers))
        return ParseState::Malformed;
    // Qt sends its bodies with a length; a chunked body is not needed here.
    if (!parsed.header("Transfer-Encoding").isEmpty())
        return ParseState::Malformed;
    bool lengthOk = true;
    const QByteArray lengthText = parsed.header("Content-Length");
    const qsizetype length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&lengthOk);
    if (!lengthOk || length < 0 || headerEnd + 4 + length > maxSize)
        return ParseState::Malformed;
    if (buffer.size() < headerEnd + 4 + length)
        return ParseState::Incomplete;
    parsed.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    request = parsed;
    return ParseState::Complete;
}
