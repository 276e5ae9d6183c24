/* The lower bound for decoding a file: a plain C program that only reads a
 * 16-bit WAV file's bytes and adds up its samples, so that every page is
 * brought in and looked at once. Two ways to get at the bytes:
 *
 *   listen_read_floor read KB FILE   read() into one buffer of KB kilobytes
 *   listen_read_floor mmap FLAGS FILE  map the file; FLAGS: populate
 *                                      (MAP_POPULATE), sequential
 *                                      (madvise MADV_SEQUENTIAL), or none
 *
 * Prints the sum (so that the work is not left out). Only for the
 * benchmarks: it trusts its arguments and reads the header as samples. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static int64_t add(const int16_t* x, size_t n) {
    int64_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += x[i];
    return sum;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr,
                "usage: listen_read_floor read KB FILE | mmap populate|sequential|none FILE\n");
        return 2;
    }
    const int fd = open(argv[3], O_RDONLY);
    if (fd < 0) {
        perror(argv[3]);
        return 1;
    }
    int64_t sum = 0;
    if (strcmp(argv[1], "read") == 0) {
        const size_t size = (size_t)atol(argv[2]) * 1024;
        int16_t* buffer = malloc(size);
        ssize_t n;
        while ((n = read(fd, buffer, size)) > 0) sum += add(buffer, (size_t)n / 2);
        free(buffer);
    } else {
        struct stat st;
        fstat(fd, &st);
        const size_t size = (size_t)st.st_size;
        const int populate = strcmp(argv[2], "populate") == 0;
        const int16_t* p =
            mmap(NULL, size, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
        if (p == MAP_FAILED) {
            perror("mmap");
            return 1;
        }
        if (strcmp(argv[2], "sequential") == 0) madvise((void*)p, size, MADV_SEQUENTIAL);
        sum = add(p, size / 2);
        munmap((void*)p, size);
    }
    close(fd);
    printf("%lld\n", (long long)sum);
    return 0;
}
