#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamWriter>

namespace kestrune::ooxml {

// The bytes of one XML part of the package: a standalone UTF-8 document whose body writeBody writes.
template<typename WriteBody>
QByteArray buildPart(WriteBody writeBody)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    writeBody(xml);
    xml.writeEndDocument();
    return data;
}

} // namespace kestrune::ooxml
