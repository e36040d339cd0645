#include "core/common/heap.h"

#include <QTest>

#include <cstdlib>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

class TestHeap : public QObject
{
    Q_OBJECT
private slots:
    // After tuneHeap a freed small block is not parked in a fast bin: with
    // far more small blocks freed than the per-thread cache keeps (every
    // other one, so that they cannot merge), the heap holds no fast-bin bytes.
    void smallFreesAreNotParked()
    {
#if !defined(__GLIBC__)
        QSKIP("only the GNU C library has fast bins");
#else
        tuneHeap();
        std::vector<void *> blocks;
        for (int i = 0; i < 1000; ++i)
            blocks.push_back(std::malloc(48));
        for (size_t i = 0; i < blocks.size(); i += 2)
            std::free(blocks[i]);
        const size_t parked = mallinfo2().fsmblks;
        for (size_t i = 1; i < blocks.size(); i += 2)
            std::free(blocks[i]);
        QCOMPARE(parked, size_t {0});
#endif
    }
};

QTEST_GUILESS_MAIN(TestHeap)
#include "tst_heap.moc"
