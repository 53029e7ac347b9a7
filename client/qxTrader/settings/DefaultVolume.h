#pragma once

// Default order volumes per product and instrument, kept per user in
// "customize/DefaultOrderVolume_<user id>.xml".

#include <cstdint>
#include <map>
#include <string>

struct TInstrumentVolume {
    std::string InstrumentID;
    std::int32_t volume = 0;
};

struct TProductVolume {
    std::string ProductID;
    std::int32_t volume = 0;  // the product-wide default, 0 = none
    // Instrument id to volume; the entry ALL_INSTRUMENTS_ID carries the
    // product-wide default.
    std::map<std::string, TInstrumentVolume> instruments;
};

// The instrument id that stands for a whole product: "全部" (GBK).
extern const char* const ALL_INSTRUMENTS_ID;

// Product id to its volumes.
extern std::map<std::string, TProductVolume> g_DefaultVolumes;
// The volume of every instrument the table does not cover; 1 at start.
extern int g_nOtherDefaultVolume;

// The user's file: "customize/DefaultOrderVolume_" + user id + ".xml"; empty
// for a user id that would lead out of that file name (holds a '/').
std::string GetDefaultVolumePath(const std::string& userId);

// Adds what the user's file holds to the table (products and instruments
// already present keep their values) and sets the other-instrument volume.
// A missing or unreadable file is logged and changes nothing. Returns 0 when
// the file was read, DEFAULT_VOLUME_DAMAGED when it does not parse, -1 when
// it cannot be read.
int LoadDefaultOrderVolume(const std::string& userId);

// The user's file does not parse; it is kept as "<file>.damaged" by the next
// save, before that writes a fresh one.
constexpr int DEFAULT_VOLUME_DAMAGED = -2;

// Writes the table and the other-instrument volume to the user's file.
// Returns 0; DEFAULT_VOLUME_DAMAGED when the file it replaced did not parse
// and was kept; -1 when nothing was written (the file cannot be written,
// read, or kept).
int SaveDefaultOrderVolume(const std::string& userId);

// The default volume of an instrument of a product: the instrument's own
// entry, else the product's volume when not 0, else g_nOtherDefaultVolume.
int GetDefaultOrderVolume(const std::string& productId, const std::string& instrumentId);
