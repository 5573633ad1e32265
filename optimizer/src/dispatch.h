// The registries of solving methods and operators (per process, plug-ins loaded from the directories of
// KESTRA.INI), the one way the library calls them, with the index translation of the plug-in protocol,
// and the message dispatch of the generation and result cycle.
#pragma once

#include <cstdint>

#include "population.h"

namespace gx {

// At the first GxInit of a process, and at the GxFree that ends its use.
void RegisterSolvingMethodsAndOperators();
void UnloadSolvingMethodsAndOperators();

int32_t SolvingMethodCount();
int32_t OperatorCount();
// The registry index of a solving method named without regard to ASCII case, or GX_ERR_BAD_SOLVING_METHOD_NAME.
int16_t SolvingMethodIndexFromName(const char* name);
const char* SolvingMethodName(int16_t method);
bool SolvingMethodHandles(int16_t method, uint32_t message);
// Whether the method's genes have ranges: the plug-ins' do (and those of the built-in methods that say so).
bool SolvingMethodHasGeneRanges(int16_t method);
bool OperatorHandles(int32_t op, uint32_t message);
uint32_t OperatorMask(int32_t op);
bool IsExclusiveOperatorMessage(uint32_t message);
// A solving method's answer to a registry query (population 0, chromosome 0, argument 2 0).
intptr_t QuerySolvingMethod(int16_t method, intptr_t query, intptr_t argument1);
intptr_t QueryOperator(int32_t op, intptr_t query, intptr_t argument1);

// The one way the library calls an entry function: the entry's base index in force and the arguments
// translated to it, the call context set for its duration.
intptr_t CallSolvingMethod(int32_t method, const Population* pop, int32_t c, intptr_t query, intptr_t message,
                           intptr_t argument1, intptr_t argument2);
intptr_t CallOperator(int32_t op, const Population* pop, int32_t c, intptr_t query, intptr_t message,
                      intptr_t argument1, intptr_t argument2);
// The registry index of the solving method or operator being called, or -1.
int32_t CurrentSolvingMethod();
int32_t CurrentOperator();
// The parent method of the one being called, called with the same population and chromosome.
int16_t CallParentSolvingMethod(intptr_t query, intptr_t message, intptr_t argument1, intptr_t argument2,
                                intptr_t* result);

// The chromosome's solving method with the message when it handles it, else 0.
intptr_t SendSolvingMethodMessage(const Population& pop, int32_t c, uint32_t message, intptr_t argument1,
                                  intptr_t argument2);
// The first operator in use on c that handles the message, else the first default operator that does;
// GX_ERR_NO_OPERATOR for a necessary message that nobody handles, else 0.
intptr_t SendOperatorMessage(const Population& pop, int32_t c, uint32_t message, intptr_t argument1,
                             intptr_t argument2);

int16_t AddOperatorToChromosome(const Population& pop, int32_t c, int32_t op, uint8_t flag);
int16_t RemoveOperatorFromChromosome(const Population& pop, int32_t c, int32_t op);
bool OperatorFitsChromosome(const Population& pop, int32_t c, int32_t op);
// The default operators that KESTRA.INI lists for the chromosome's solving method.
int16_t AddDefaultOperators(const Population& pop, int32_t c);

}  // namespace gx
