/*
 * Turns plain facts about a call's inputs into the kernel's sizes, or into a refusal with its
 * message. The generator is checked first because its rows and columns give N and n, which decide
 * how many elements the other inputs must hold. The first failure ends the checks, so the message
 * describes one fault.
 */
#include "input_checks.h"

namespace gateway {

namespace {

// An input the kernel reads as doubles: `needed` of them.
Refusal readable_doubles(const InputFacts &input, int number, uint64_t needed,
                         const char *convert_hint, Message &why)
{
    if (!input.doubles || input.sparse || input.complex) {
        why << "Input " << static_cast<uint64_t>(number);
        // Sparse is tested before complex, so an input that is both gets the sparse message.
        if (input.sparse)
            why << " must be a full double array, not a sparse one.";
        else if (input.complex)
            why << " must be real, not complex.";
        else
            why << " must be a double array " << convert_hint << ".";
        return Refusal::input_type;
    }
    if (input.elements < needed) {
        why << "Input " << static_cast<uint64_t>(number) << " must have at least " << needed
            << (needed == 1 ? " element" : " elements") << " (it has " << input.elements << ").";
        return Refusal::input_size;
    }
    return Refusal::none;
}

}  // namespace

Refusal check_inputs(const ModuleEntry &module, const InputFacts inputs[],
                     const char *convert_hint, Sizes &sizes, Message &why)
{
    const InputFacts &generator = inputs[IN_GENERATOR];
    // With 0 elements needed, an empty generator passes here; refusing it is left to sizes_valid.
    Refusal refusal = readable_doubles(generator, 1, 0, convert_hint, why);
    if (refusal != Refusal::none) return refusal;
    // This must precede the narrowing casts below: 4294967297 rows would otherwise become N = 1.
    if (generator.rows > UINT32_MAX || generator.columns > UINT32_MAX) {
        why << "Input 1 must have fewer than 4294967296 rows and columns.";
        return Refusal::input_size;
    }
    // K is still 0 while elements_read runs, so the element counts can depend on N and n only.
    sizes = Sizes{static_cast<uint32_t>(generator.rows), static_cast<uint32_t>(generator.columns),
                  0};
    for (int i = 1; i < module.inputs_required; ++i) {
        // A rows_only input skips the type check too, so it may be sparse or not double.
        if (module.input_use[i] != InputUse::data) continue;
        refusal = readable_doubles(inputs[i], i + 1, module.elements_read(i, sizes), convert_hint,
                                   why);
        if (refusal != Refusal::none) return refusal;
    }
    const uint64_t K = inputs[IN_VECTOR].rows;
    // Saturates instead of wrapping: 4294967297 rows give K = 4294967295, not 1, so a huge input
    // cannot pass for a short one.
    sizes.K = K > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(K);
    if (module.sizes_valid && !module.sizes_valid(sizes, why)) return Refusal::input_size;
    return Refusal::none;
}

}  // namespace gateway
