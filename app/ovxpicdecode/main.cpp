// The picture decoder: the program starts it and hands it picture after picture
// to decode, taking back the pixels or a refusal (pictureread/picturedecoder.h).
// It serves a run of pictures, each under its own limits, so that it starts
// once for many pictures rather than once for each.
#include "pictureread/picturedecoder.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunPictureDecoder(argc, argv);
}
