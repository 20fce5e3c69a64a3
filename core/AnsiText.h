// Conversion between Unicode text and the 8-bit ANSI code page of text files (1251 or 1252).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace varnis
{

enum class AnsiCodePage { Windows1252, Windows1251 };

// The code page of 8-bit text files on this machine: 1251 where the system locale is Russian, else 1252.
AnsiCodePage SystemAnsiCodePage();

QString FromAnsi(QByteArrayView bytes, AnsiCodePage codePage);
// Characters the code page cannot hold become "?", one per character.
QByteArray ToAnsi(QStringView text, AnsiCodePage codePage);
// True when ToAnsi would keep every character of the text.
bool IsAnsiRepresentable(QStringView text, AnsiCodePage codePage);

} // namespace varnis
