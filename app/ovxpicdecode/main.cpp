// The picture decoder: the program starts it for every picture file it opens and
// takes back the pixels or a refusal (picture/picturedecoder.h).
#include "picture/picturedecoder.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunPictureDecoder(argc, argv);
}
