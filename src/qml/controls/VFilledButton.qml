import Verta

// The kit's filled button.
VButton {
    variant: "filled"
}
