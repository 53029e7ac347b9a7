#pragma once
// The codec of one record class unrolled at compile time from its member
// table: every offset, width and type is a constant, so a whole field turns
// into straight-line copies and byte swaps instead of a loop that branches on
// each member's type. Built from the same table the descriptor holds, it
// writes exactly what the member loop in FieldDesc.cpp writes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "records/ByteOrder.h"
#include "records/FieldDesc.h"

template <const TFieldMember* Members, int Count, std::size_t RecordSize>
struct TFieldCodec {
    // The whole field: StreamSize bytes into dest.
    static void Encode(const void* object, char* dest) noexcept {
        const char* record = static_cast<const char*>(object);
        EncodeAll(record, dest, std::make_index_sequence<Count>{});
    }

    // The whole field: src holds at least StreamSize bytes.
    static void Decode(void* object, const char* src) noexcept {
        char* record = static_cast<char*>(object);
        DecodeAll(record, src, std::make_index_sequence<Count>{});
    }

    // The whole field into a record as a new one would read after Decode: every
    // member decoded and every byte between and behind them zero, so a reused
    // record needs no clearing first.
    static void DecodeNew(void* object, const char* src) noexcept {
        char* record = static_cast<char*>(object);
        if constexpr (Members[0].m_nPosition > 0) std::memset(record, 0, Members[0].m_nPosition);
        DecodeNewAll(record, src, std::make_index_sequence<Count>{});
    }

  private:
    template <std::size_t... I>
    static void DecodeNewAll(char* record, const char* src, std::index_sequence<I...>) noexcept {
        (GetNew<I>(record, src), ...);
    }

    template <std::size_t I>
    static void GetNew(char* record, const char* src) noexcept {
        constexpr TFieldMember m = Members[I];
        constexpr std::size_t end =
            static_cast<std::size_t>(m.m_nPosition + FieldMemberMemorySize(m.m_nType, m.m_nSize));
        constexpr std::size_t next =
            I + 1 < Count ? static_cast<std::size_t>(Members[I + 1].m_nPosition) : RecordSize;
        Get<I>(record, src);
        if constexpr (next > end) std::memset(record + end, 0, next - end);
    }

    template <std::size_t... I>
    static void EncodeAll(const char* record, char* dest, std::index_sequence<I...>) noexcept {
        (Put<I>(record, dest), ...);
    }

    template <std::size_t... I>
    static void DecodeAll(char* record, const char* src, std::index_sequence<I...>) noexcept {
        (Get<I>(record, src), ...);
    }

    template <std::size_t I>
    static void Put(const char* record, char* dest) noexcept {
        constexpr TFieldMember m = Members[I];
        Convert<m.m_nType, m.m_nSize>(record + m.m_nPosition, dest + m.m_nStreamOffset);
    }

    template <std::size_t I>
    static void Get(char* record, const char* src) noexcept {
        constexpr TFieldMember m = Members[I];
        char* to = record + m.m_nPosition;
        Convert<m.m_nType, m.m_nSize>(src + m.m_nStreamOffset, to);
        // A reused record may hold a longer text behind; end the new one here.
        if constexpr (m.m_nType == FT_TEXT && m.m_nSize > 1) to[m.m_nSize] = '\0';
    }

    template <int Type, int Size>
    static void Convert(const char* from, char* to) noexcept {
        if constexpr (Type == FT_TEXT) {
            std::memcpy(to, from, Size);
        } else if constexpr (Type == FT_INT16) {
            std::uint16_t v;
            std::memcpy(&v, from, sizeof v);
            v = SwapBytes16(v);
            std::memcpy(to, &v, sizeof v);
        } else if constexpr (Type == FT_INT32 || Type == FT_FLOAT || Type == FT_DWORD) {
            std::uint32_t v;
            std::memcpy(&v, from, sizeof v);
            v = SwapBytes32(v);
            std::memcpy(to, &v, sizeof v);
        } else if constexpr (Type == FT_DOUBLE || Type == FT_INT64 || Type == FT_UINT64) {
            SwapBytes64(from, to);
        }
        // Any other code is skipped, as the member loop does.
    }
};
