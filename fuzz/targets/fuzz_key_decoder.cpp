// The key decoder: the first byte picks the erase character; the rest are terminal bytes fed
// in chunks whose sizes come from the input too, with the escape delay passing between some.
// Every key is a PC key code, and the chunking never changes the keys when no delay passes.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "platform/key_decoder.h"

namespace {
constexpr int KEY_CODE_MAX = 511; // 256 plus a scan code
constexpr uint8_t DELAY_MARK = 0x80;
constexpr uint8_t CHUNK_MASK = 0x0F;

void check(const std::vector<int>& keys) {
    for (int key : keys)
        if (key < 0 || key > KEY_CODE_MAX) {
            std::fprintf(stderr, "finding: key code %d\n", key);
            std::abort();
        }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input input{data, size};
    uint8_t erase = input.take() & 1 ? ERASE_DEL : 0x08;
    uint8_t chunking = input.take();
    std::string_view bytes = input.rest();

    // All at once.
    key_decoder whole(erase);
    std::vector<int> at_once;
    whole.feed(bytes, at_once);
    whole.expire(at_once);
    check(at_once);

    // Byte by byte, with no delay between the bytes.
    key_decoder single(erase);
    std::vector<int> one_by_one;
    for (char c : bytes) single.feed(std::string_view(&c, 1), one_by_one);
    single.expire(one_by_one);
    if (one_by_one != at_once) {
        std::fprintf(stderr, "finding: bytes fed one at a time give other keys\n");
        std::abort();
    }

    // In chunks, the delay passing after some of them: any keys, but valid ones.
    key_decoder chunks(erase);
    std::vector<int> keys;
    size_t chunk = (chunking & CHUNK_MASK) + 1;
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        chunks.feed(bytes.substr(at, chunk), keys);
        if (chunking & DELAY_MARK && (at / chunk) % 2 == 1) chunks.expire(keys);
    }
    chunks.expire(keys);
    if (chunks.pending()) std::abort();
    check(keys);
    return 0;
}
