/* qxCrypt: AES-128-CBC of short texts to and from upper-case hexadecimal.
 *
 * The caller passes the 16-byte key with every call; the IV is all zero and the
 * plain text is padded with zero bytes to a multiple of 16. Every function
 * returns -1 and writes nothing when an argument is missing or too long. */
#ifndef QXCRYPT_H
#define QXCRYPT_H

#if defined(QXCRYPT_BUILD)
#define QXCRYPT_API __attribute__((visibility("default")))
#else
#define QXCRYPT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Longest plain text after rounding up to 16, and longest hexadecimal text. */
#define QX_AES_MAX_PLAIN 256
#define QX_AES_MAX_HEX 256

/* Encrypts the terminated text `plain` into `out`: qx_GetCiphertextLen(strlen(plain))
 * upper-case hex digits and a terminator. 0 on success, -1 on a null argument or a
 * plain text longer than QX_AES_MAX_PLAIN bytes after rounding. */
QXCRYPT_API int qx_AES_Encrypt(const unsigned char* key, const char* plain, char* out);

/* Decrypts the terminated hexadecimal text `hex` (either case) into `out`: H / 2
 * bytes and a terminator, H being the number of digits. 0 on success, -1 on a null
 * argument, more than QX_AES_MAX_HEX digits, an odd number of digits, a character
 * that is not a hex digit, or a byte length that is not a whole number of blocks. */
QXCRYPT_API int qx_AES_Decrypt(const unsigned char* key, const char* hex, char* out);

/* Length of the hex text qx_AES_Encrypt writes for n plain bytes, without the
 * terminator; -1 for a negative n. */
QXCRYPT_API int qx_GetCiphertextLen(int n);

#ifdef __cplusplus
}
#endif

#endif
