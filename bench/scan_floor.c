/* The least a form-letter conversion can do: read the old letter in blocks, find every byte at
 * which penwick's rules may change something ("<", ">", "}", "!" and the line feed), copy the
 * block to the output buffer and write it out. Nothing is rewritten; the count and places of
 * those bytes are printed so that the scan cannot be left out. Usage: scan_floor OLD NEW (NEW is
 * created, or emptied when it exists). */
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/* The block penwick reads and writes in. */
#define BLOCK_SIZE (1u << 20)
#define SCAN_WIDTH 16

static char input[BLOCK_SIZE];
static char output[BLOCK_SIZE];

static int is_stop(unsigned char c) {
    return c == '<' || c == '>' || c == '}' || c == '!' || c == '\n';
}

/* What the scan found: each stop is visited at its place, as a memchr loop would find it. */
struct stops {
    uint64_t count;
    uint64_t place_sum;
};

/* Copies count bytes from `from` to `to`, finding every stop among them. */
static void scan_and_copy(const char* from, char* to, size_t count, struct stops* found) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i angle = _mm_set1_epi8('>'), brace = _mm_set1_epi8('}');
    const __m128i bang = _mm_set1_epi8('!'), line_feed = _mm_set1_epi8('\n');
    const __m128i bit_1 = _mm_set1_epi8(2); /* "<" and ">" differ only in bit 1 */
    for (; i + SCAN_WIDTH <= count; i += SCAN_WIDTH) {
        const __m128i bytes = _mm_loadu_si128((const __m128i*)(from + i));
        _mm_storeu_si128((__m128i*)(to + i), bytes);
        __m128i hits = _mm_cmpeq_epi8(_mm_or_si128(bytes, bit_1), angle);
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, brace));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, bang));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, line_feed));
        for (unsigned mask = (unsigned)_mm_movemask_epi8(hits); mask != 0; mask &= mask - 1) {
            ++found->count;
            found->place_sum += i + (size_t)__builtin_ctz(mask);
        }
    }
#endif
    for (; i < count; ++i) {
        to[i] = from[i];
        if (is_stop((unsigned char)from[i])) {
            ++found->count;
            found->place_sum += i;
        }
    }
}

static int write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t put = write(fd, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return -1;
        bytes += put;
        count -= (size_t)put;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: scan_floor OLD NEW\n");
        return 2;
    }
    int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        perror(argv[1]);
        return 1;
    }
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        perror(argv[2]);
        return 1;
    }
    struct stops found = {0, 0};
    for (;;) {
        ssize_t got = read(in, input, sizeof input);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            perror(argv[1]);
            return 1;
        }
        if (got == 0) break;
        scan_and_copy(input, output, (size_t)got, &found);
        if (write_all(out, output, (size_t)got) != 0) {
            perror(argv[2]);
            return 1;
        }
    }
    if (close(out) != 0) {
        perror(argv[2]);
        return 1;
    }
    close(in);
    printf("%llu stops (places summing to %llu)\n", (unsigned long long)found.count,
           (unsigned long long)found.place_sum);
    return 0;
}
