// Asks for more address space than a tool may have: exits 0 when it gets it, 3 when refused.
#include <cstdio>
#include <cstdlib>

int main()
{
    constexpr std::size_t ThreeGiB = std::size_t(3) * 1024 * 1024 * 1024;
    void *volatile block = std::malloc(ThreeGiB);
    if (!block) {
        std::fprintf(stderr, "reservememory: error: allocation refused\n");
        return 3;
    }
    std::free(block);
    return 0;
}
