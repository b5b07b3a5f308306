// Text helpers of the Wine test programs: UTF-8 from UTF-16, UTF-16 from arguments, GUIDs in their
// braced upper-case form, bytes as upper-case hex and JSON string literals, matching what `rmsplit
// dump --json` prints for the same values.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

std::string Utf8(const wchar_t* text);
// A command-line argument (ANSI code page) as UTF-16.
std::wstring Wide(const char* text);
std::string GuidText(REFGUID guid);
std::string HexUpper(const BYTE* data, size_t size);
// A JSON string literal, quotes included.
std::string JsonString(const std::string& text);
// An HRESULT as 0x followed by eight upper-case hex digits.
std::string HResultText(HRESULT hr);
