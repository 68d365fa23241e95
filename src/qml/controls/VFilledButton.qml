// The kit's filled button.
VButton {
    variant: "filled"
}
