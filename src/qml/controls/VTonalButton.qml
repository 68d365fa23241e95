// The kit's tonal button: a tint of the primary colour, for an action beside the main one.
VButton {
    variant: "tonal"
}
