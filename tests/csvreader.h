/*
 * Splits CSV bytes into records of UTF-8 fields in one pass, with fieldStart telling whether a
 * quote may open a quoted field. Bad quoting, a lone CR or a bare LF prints a warning and gives an
 * empty result.
 */
#pragma once
// Reading back what an export wrote as CSV, strictly.

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>
#include <vector>

// A tiny RFC 4180 reader: records of fields, CRLF line ends, quoted fields with doubled quotes.
// Anything else (a bare LF, a quote inside an unquoted field) fails the test.
inline std::vector<QStringList> readCsv(const QByteArray& csv) {
    std::vector<QStringList> records;
    QStringList record;
    QByteArray field;
    qsizetype i = 0;
    bool fieldStart = true;
    const auto endField = [&] {
        record << QString::fromUtf8(field);
        field.clear();
        fieldStart = true;
    };
    while (i < csv.size()) {
        const char c = csv[i];
        // A quote counts as an opening one at the start of a field; later in the field it reaches
        // the error branch below.
        if (fieldStart && c == '"') {
            ++i;
            for (;;) {
                if (i >= csv.size()) {
                    qWarning("unterminated quoted field");
                    return {};
                }
                if (csv[i] == '"') {
                    // A doubled quote stands for one: "a""b" reads as a"b. A single one closes the
                    // field.
                    if (i + 1 < csv.size() && csv[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += csv[i++];
            }
            fieldStart = false;
            // The closing quote must be followed by a comma, a CR or the end; the main loop then
            // handles that character.
            if (i < csv.size() && csv[i] != ',' && csv[i] != '\r') {
                qWarning("text after a quoted field");
                return {};
            }
            continue;
        }
        if (c == ',') {
            endField();
            ++i;
        } else if (c == '\r') {
            if (i + 1 >= csv.size() || csv[i + 1] != '\n') {
                qWarning("CR without LF");
                return {};
            }
            endField();
            records.push_back(record);
            record.clear();
            i += 2;
        } else if (c == '\n' || c == '"') {
            qWarning("bare LF or quote in an unquoted field");
            return {};
        } else {
            field += c;
            fieldStart = false;
            ++i;
        }
    }
    // Fields gathered since the last CRLF are reported but not returned.
    if (!record.isEmpty() || !field.isEmpty()) qWarning("no CRLF after the last record");
    return records;
}
