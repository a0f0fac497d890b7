/* The installed-product database: the fifteen functions of libtollan_caps.so
 * over its two plain-text stores (see the README). Every function answers a
 * status: 0 success, 8 nothing found, others failures. Lists are arrays of
 * zero-terminated strings ended by a null entry; lists and values stay
 * valid until their session closes. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    kTollanCapsOK = 0,
    kTollanCapsFailed = 1,
    kTollanCapsBadArgument = 2,
    kTollanCapsNoStore = 3,
    kTollanCapsReadOnly = 4,
    kTollanCapsNotFound = 8,
};

typedef struct TollanCapsSession TollanCapsSession;

/* The domain store: domains of a type, each with its keys and values. */
int32_t pcdOpenSessionNoCreate(TollanCapsSession** out);
int32_t pcdCloseSession(TollanCapsSession* session);
int32_t pcdGetDomainDataSubdomains(TollanCapsSession* session, uint32_t type, const char* const** list);
int32_t pcdGetDomainDataKeys(TollanCapsSession* session, uint32_t type, const char* domain, const char* const** list);
int32_t pcdGetDomainData(TollanCapsSession* session, uint32_t type, const char* domain, const char* key,
                         const char** value);
/* The stores are read-only here: both answer kTollanCapsReadOnly. */
int32_t pcdSetDomainData(TollanCapsSession* session, uint32_t type, const char* domain, const char* key,
                         const char* value);
int32_t pcdRemoveDomainData(TollanCapsSession* session, uint32_t type, const char* domain, const char* key);

/* The payload store: payloads, each with its keys and values. */
int32_t capsOpenSession(TollanCapsSession** out);
int32_t capsCloseSession(TollanCapsSession* session);
/* Every payload of the store belongs to its one collection. */
int32_t capsGetCollectionPayloads(TollanCapsSession* session, uint32_t kind, const char* collection,
                                  const char* const** list);
int32_t capsGetPayloadDataKeys(TollanCapsSession* session, const char* payload, const char* const** list);
int32_t capsGetPayloadData(TollanCapsSession* session, const char* payload, uint32_t index, const char* key,
                           const char** value);
int32_t capsGetPayloads(TollanCapsSession* session, const char* const** list);

/* The stores' modification times, in seconds; 0 and a failure without a store. */
int32_t capsGetLastModTime(uint32_t* time);
int32_t pcdGetLastModTime(uint32_t* time);

#ifdef __cplusplus
}
#endif
