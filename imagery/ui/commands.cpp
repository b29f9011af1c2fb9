#include "imagery/ui/commands.h"

#include "imagery/mergeframe.h"
#include "runtime/operation.h"

void RegisterImageryCommands()
{
    OperationHooks.MergeTargetHeight = [] { return MergeTargetHeight(); };
}
