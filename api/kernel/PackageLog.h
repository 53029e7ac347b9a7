#pragma once
// The package log: one text file per process in which an API library, when
// asked to, records its connect attempts and a readable dump of every package
// its stream handlers receive. Until it is opened every log call does nothing.
// Texts are written as they are (GBK).

// Opens (and empties) the log file; false when it cannot be opened, the log
// then being closed. Opening again starts a new, empty file.
bool OpenPackageLog(const char* path);

// Appends "MMDDhh:mm:ss:[text]" with the local time, and flushes.
void WritePackageLog(const char* text);
